// The program's menus, accelerators and toolbar, item by item, as the
// running frame holds them, against one table of what they must be. The ids
// are written as numbers so that a constant given the wrong command shows.

#include "app/CorvaneApp.h"
#include "app/CorvaneView.h"
#include "app/MainFrm.h"
#include "doc/CorvaneDoc.h"
#include "res/CorvaneResources.h"
#include "tests/support/DrivenProgram.h"

#include "platform/3-window/Resource.h"
#include "platform/3-window/private/WndQt.h"
#include "platform/6-docview/private/CmdUIQt.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One line of a menu as the user sees it: a pop-up's title, an item, or a
// separator (no text, no id).
struct MenuLine {
    std::string popup;
    std::string text;
    UINT nID;
    bool bEnabled;

    bool operator==(const MenuLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MenuLine& line)
{
    return out << '{' << line.popup << " | " << line.text << " | " << line.nID << " | "
               << (line.bEnabled ? "enabled" : "grayed") << '}';
}

const std::vector<MenuLine> kMenuLines = {
    {"&File", "&Open...\tCtrl+O", 57601, true},
    {"&File", "&Save\tCtrl+S", 57603, true},
    {"&File", "Save &As...", 57604, true},
    {"&File", "", 0, true},
    {"&File", "Recent File", 57616, false},
    {"&File", "", 0, true},
    {"&File", "E&xit", 57665, true},
    {"&Edit", "&Undo\tCtrl+Z", 57643, true},
    {"&Edit", "", 0, true},
    {"&Edit", "&Copy\tCtrl+C", 57634, true},
    {"&Edit", "", 0, true},
    {"&Edit", "Con&trols\tCtrl+T", 32774, true},
    {"&View", "&Toolbar", 59392, true},
    {"&View", "&Status Bar", 59393, true},
    {"&Help", "&About Corvane...", 57664, true},
};

struct AccelLine {
    BYTE fVirt;
    WORD key;
    WORD cmd;

    bool operator==(const AccelLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const AccelLine& line)
{
    return out << '{' << int(line.fVirt) << ", " << line.key << ", " << line.cmd << '}';
}

// Every entry is a virtual key that does not flash the menu bar (0x03),
// with Shift 0x04, Ctrl 0x08 or Alt 0x10.
const std::vector<AccelLine> kAccelLines = {
    {0x0B, 'C', 57634},  {0x0B, 'N', 57600},  {0x0B, 'O', 57601},  {0x0B, 'S', 57603},  {0x0B, 'T', 32774},
    {0x0B, 'V', 57637},  {0x13, 0x08, 57643}, {0x07, 0x2E, 57635}, {0x03, 0x75, 57680}, {0x07, 0x75, 57681},
    {0x0B, 0x2D, 57634}, {0x07, 0x2D, 57637}, {0x0B, 'X', 57635},  {0x0B, 'Z', 57643},
};

// Open, Save, a gap, Copy, a gap, About.
const std::vector<UINT> kToolbarIDs = {57601, 57603, 0, 57634, 0, 57664};

class CommandTablesTest : public CDrivenProgramTest<CCorvaneApp, CMainFrame, CCorvaneDoc, CCorvaneView> {
protected:
    CommandTablesTest() : CDrivenProgramTest("corvane") {}

    void SetUp() override
    {
        CDrivenProgramTest::SetUp();
        AfxSetResourceTable(GetCorvaneResources());
        ASSERT_TRUE(StartApp());
    }
};

// Read before any menu has opened, so that the enabled states are the ones
// the menu was built with, not the command route's answers.
TEST_F(CommandTablesTest, MenuBarHoldsExactlyTheProgramsItems)
{
    std::vector<MenuLine> shown;
    for (QAction* pTop : FrameWidget()->menuBar()->actions()) {
        ASSERT_NE(pTop->menu(), nullptr) << pTop->text().toStdString();
        for (QAction* pAction : pTop->menu()->actions()) {
            EXPECT_EQ(pAction->menu(), nullptr) << "no nested pop-ups";
            shown.push_back({pTop->text().toStdString(), pAction->isSeparator() ? "" : pAction->text().toStdString(),
                             AfxGetActionCommand(pAction), pAction->isEnabled()});
        }
    }
    EXPECT_EQ(shown, kMenuLines);
}

TEST_F(CommandTablesTest, FrameTranslatesKeysThroughExactlyTheProgramsAccelerators)
{
    ASSERT_EQ(Frame()->m_nIDAccel, 128u);
    const CAcceleratorResource* pTable = AfxFindAccelerator(Frame()->m_nIDAccel);
    ASSERT_NE(pTable, nullptr);
    std::vector<AccelLine> entries;
    for (const ACCEL& accel : pTable->entries)
        entries.push_back({accel.fVirt, accel.key, accel.cmd});
    EXPECT_EQ(entries, kAccelLines);
}

TEST_F(CommandTablesTest, ToolbarHoldsExactlyTheProgramsButtons)
{
    std::vector<UINT> ids;
    for (int i = 0; i < Frame()->m_toolBar.GetCount(); ++i)
        ids.push_back(Frame()->m_toolBar.GetItemID(i));
    EXPECT_EQ(ids, kToolbarIDs);

    // The buttons the user clicks carry the same commands in the same order.
    std::vector<UINT> shown;
    for (QAction* pAction : qobject_cast<QToolBar*>(AfxGetWidget(&Frame()->m_toolBar))->actions())
        shown.push_back(pAction->isSeparator() ? 0 : AfxGetActionCommand(pAction));
    EXPECT_EQ(shown, kToolbarIDs);
}

}  // namespace
