// Not a test of its own: the child that HostileFileMemoryTest runs. It starts
// the whole program on the offscreen platform and takes each file named on
// its command line through every step a user would: File>Open, drawing at
// several window sizes, Apply from the Controls dialog, Undo, Copy, the
// clipboard's image/bmp read as a pasting program reads it, and File>Save.
// For each file it prints one line:
//   steps: path peak-kB-over-baseline image-bytes modified-after-apply
//          pasted-bytes saved-bytes top-left-pixel pixel-at-row-500
// where the baseline is the resident size just before the file was opened
// and the peak the highest resident size from then to the end of its steps.

#include "app/CorvaneApp.h"
#include "app/CorvaneView.h"
#include "app/MainFrm.h"
#include "doc/CorvaneDoc.h"
#include "res/CorvaneResources.h"
#include "tests/support/DrivenProgram.h"

#include "platform/3-window/private/WndQt.h"
#include "platform/4-dialogs/Dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& Files()
{
    static std::vector<std::string> files;
    return files;
}

long StatusKilobytes(const char* pszField)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string field = std::string(pszField) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(field.size()));
    }
    return -1;
}

// Writing 5 to clear_refs starts the peak resident size afresh at what is
// resident now.
void RestartPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

class FileSteps : public CDrivenProgramTest<CCorvaneApp, CMainFrame, CCorvaneDoc, CCorvaneView> {
protected:
    // Questions (save the change first?) are answered No; plain boxes OK.
    FileSteps() : CDrivenProgramTest("corvane", CBoxAnswering{false, IDNO}) {}

    void SetUp() override
    {
        CDrivenProgramTest::SetUp();
        AfxSetResourceTable(GetCorvaneResources());
    }

    // Ctrl+T, then Enter inside the dialog's own loop; a dialog that is not
    // there (no image) is not waited for beyond the message box.
    void ApplyWithStartValues()
    {
        // Without an image the command shows its message box instead and
        // returns; the wait ends then, not after the toolkit's five seconds.
        auto pDone = std::make_shared<bool>(false);
        QTimer::singleShot(0, [pDone] {
            CDialog* pDialog = nullptr;
            if (QTest::qWaitFor([&] {
                    pDialog = dynamic_cast<CDialog*>(AfxWndFromWidget(QApplication::activeModalWidget()));
                    return pDialog != nullptr || *pDone;
                }) &&
                pDialog)
                pDialog->EndDialog(IDOK);
        });
        QTest::keyClick(ViewWidget(), Qt::Key_T, Qt::ControlModifier);
        *pDone = true;
        Flush();
    }

    // The view drawn into a picture of its own size, as a repaint draws it.
    QImage DrawAt(int nWidth, int nHeight)
    {
        FrameWidget()->resize(nWidth, nHeight);
        Flush();
        return ViewWidget()->grab().toImage();
    }
};

TEST_F(FileSteps, EveryStepOfEachFile)
{
    ASSERT_TRUE(StartApp());
    for (const std::string& path : Files()) {
        Flush();
        RestartPeak();
        const long baseline = StatusKilobytes("VmRSS");

        m_fileAnswers.push_back(CString(path));
        ASSERT_TRUE(Run(ID_FILE_OPEN));
        QImage drawn;
        for (auto [nWidth, nHeight] : {std::pair{320, 240}, {800, 640}, {1600, 1200}})
            drawn = DrawAt(nWidth, nHeight);
        const std::uint64_t imageBytes = Doc()->m_pDib ? Doc()->m_pDib->m_dwImageBytes : 0;

        ApplyWithStartValues();
        const bool bModified = Doc()->IsModified() != FALSE;
        Run(ID_EDIT_UNDO);
        Run(ID_EDIT_COPY);
        const QMimeData* pPasted = QGuiApplication::clipboard()->mimeData();
        const QByteArray pasted = pPasted ? pPasted->data("image/bmp") : QByteArray();
        QGuiApplication::clipboard()->clear();
        Run(ID_FILE_SAVE);
        Flush();

        const long peak = StatusKilobytes("VmHWM");
        std::error_code error;
        const auto saved = std::filesystem::file_size(path, error);
        auto pixel = [&](int x, int y) {
            return x < drawn.width() && y < drawn.height() ? drawn.pixel(x, y) & 0xFFFFFFu : 0xFFFFFFFFu;
        };
        std::printf("steps: %s %ld %llu %d %lld %llu %06x %06x\n", path.c_str(), peak - baseline,
                    static_cast<unsigned long long>(imageBytes), bModified ? 1 : 0,
                    static_cast<long long>(pasted.size()), static_cast<unsigned long long>(error ? 0 : saved),
                    pixel(0, 0), pixel(0, 500));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        Files().emplace_back(argv[i]);
    return RUN_ALL_TESTS();
}
