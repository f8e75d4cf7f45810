#include "platform/5-clipboard/PngRequestDeferral.h"

#include "DibBlocks.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateXServer.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace {

using namespace std::chrono_literals;
using dibtest::CBlockCase;
using dibtest::CChildProcess;
using dibtest::CPrivateXServer;

class X11ClipboardFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string xvfb = dibtest::FindProgram("Xvfb");
        m_xclip = dibtest::FindProgram("xclip");
        if (xvfb.empty() || m_xclip.empty())
            GTEST_SKIP() << "Xvfb and xclip are needed for the X clipboard test";
        ASSERT_TRUE(m_display.Start(xvfb, "320x240x24")) << "Xvfb did not report a display";
        m_environment = {{"DISPLAY", m_display.Display()}, {"QT_QPA_PLATFORM", "xcb"}};
    }

    // Starts the program that owns the clipboard with the case's block and
    // waits until it has taken the clipboard.
    void StartOwner(CChildProcess& owner, const CBlockCase& c)
    {
        ASSERT_TRUE(owner.Start({CORVANE_CLIPBOARD_OWNER, c.name}, m_environment));
        ASSERT_NE(owner.ReadUntil("ready\n", 60s).find("ready"), std::string::npos)
            << "the owner did not take the clipboard";
    }

    std::optional<std::string> Paste(const std::string& target)
    {
        return dibtest::RunForOutput({m_xclip, "-selection", "clipboard", "-t", target, "-o"}, m_environment, 20s);
    }

    std::string m_xclip;
    CPrivateXServer m_display;
    dibtest::Environment m_environment;
};

class X11ClipboardTest : public X11ClipboardFixture, public ::testing::WithParamInterface<CBlockCase> {};

TEST_P(X11ClipboardTest, ReaderGetsBmpPngAndNothingElse)
{
    const CBlockCase& c = GetParam();
    CChildProcess owner;
    ASSERT_NO_FATAL_FAILURE(StartOwner(owner, c));

    const std::optional<std::string> bmp = Paste("image/bmp");
    ASSERT_TRUE(bmp);
    const std::vector<BYTE> expected = dibtest::ExpectedBmpFile(c);
    EXPECT_EQ(*bmp, std::string(expected.begin(), expected.end()));

    const std::optional<std::string> png = Paste("image/png");
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(QByteArray::fromStdString(*png), "PNG");
    ASSERT_EQ(image.width(), c.width);
    ASSERT_EQ(image.height(), c.height);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, c.pixels[std::size_t(y * c.width + x)]) << x << "," << y;
    }

    const std::optional<std::string> targets = Paste("TARGETS");
    ASSERT_TRUE(targets);
    std::set<QString> offered;
    for (const QString& line : QString::fromStdString(*targets).split('\n', Qt::SkipEmptyParts))
        offered.insert(line.trimmed());
    EXPECT_TRUE(offered.count("image/bmp"));
    EXPECT_TRUE(offered.count("image/png"));
    const std::set<QString> meta = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"};
    for (const QString& target : offered)
        EXPECT_TRUE(target == "image/bmp" || target == "image/png" || meta.count(target)) << target.toStdString();

    // The owner ends cleanly, its data source and block released.
    owner.CloseStdin();
    EXPECT_EQ(owner.Wait(30s), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Pictures, X11ClipboardTest, ::testing::Values(dibtest::Plain24(), dibtest::Palette8()),
                         [](const auto& info) { return info.param.name; });

// A PNG paste asked for while the PNG of a large copy is still being made
// waits for it without holding the owner: a BMP paste asked for meanwhile is
// answered at once, and the PNG request is answered once the PNG is done.
TEST_F(X11ClipboardFixture, PngPasteWaitsForThePngWhileTheOwnerGoesOnAnswering)
{
    const CBlockCase c = dibtest::Large24();
    CChildProcess owner;
    ASSERT_NO_FATAL_FAILURE(StartOwner(owner, c));

    CChildProcess pngPaster;
    ASSERT_TRUE(pngPaster.Start({m_xclip, "-selection", "clipboard", "-t", "image/png", "-o"}, m_environment));
    const std::optional<std::string> bmp = Paste("image/bmp");
    ASSERT_TRUE(bmp);
    const std::vector<BYTE> expectedBmp = dibtest::ExpectedBmpFile(c);
    EXPECT_TRUE(*bmp == std::string(expectedBmp.begin(), expectedBmp.end()));
    pngPaster.CloseStdin();
    ASSERT_EQ(pngPaster.Wait(120s), std::optional<int>(0));

    // The PNG holds the block's rows, stored bottom-up as blue, green, red.
    const QImage image = QImage::fromData(QByteArray::fromStdString(pngPaster.Output()), "PNG");
    ASSERT_EQ(image.size(), QSize(c.width, c.height));
    const std::size_t rowBytes = (3 * std::size_t(c.width) + 3) / 4 * 4;
    std::size_t wrong = 0;
    for (int y = 0; y < c.height; ++y) {
        const BYTE* pRow = c.block.data() + 40 + rowBytes * std::size_t(c.height - 1 - y);
        const auto* pLine = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < c.width; ++x) {
            const BYTE* pPixel = pRow + 3 * x;
            if (qRgb(pPixel[2], pPixel[1], pPixel[0]) != (pLine[x] | 0xFF000000u) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0u);

    owner.CloseStdin();
    ASSERT_EQ(owner.Wait(60s), std::optional<int>(0));
    const std::string log = owner.Output();
    if (log.find("request image/png while the PNG was made") == std::string::npos)
        GTEST_SKIP() << "the PNG was done before the paste asked for it, so nothing waited:\n" << log;
    EXPECT_NE(log.find("resent image/png once the PNG was done"), std::string::npos) << log;
    EXPECT_NE(log.find("request image/bmp while the PNG was made"), std::string::npos) << log;
    EXPECT_EQ(log.find("resent image/png while"), std::string::npos) << log;
}

xcb_atom_t InternAtom(xcb_connection_t* pConnection, const std::string& name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> pReply(
        xcb_intern_atom_reply(pConnection, xcb_intern_atom(pConnection, 0, uint16_t(name.size()), name.c_str()),
                              nullptr),
        &std::free);
    return pReply ? pReply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A reader of the clipboard of its own, on the X protocol itself: it sees
// the owner's answer to each request as the owner gave it, whatever a
// clipboard tool would make of it.
class CSelectionRequester {
public:
    explicit CSelectionRequester(const std::string& display)
        : m_pConnection(xcb_connect(display.c_str(), nullptr), &xcb_disconnect)
    {
        xcb_connection_t* pX = m_pConnection.get();
        if (xcb_connection_has_error(pX) != 0)
            return;
        const xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(pX)).data;
        m_window = xcb_generate_id(pX);
        xcb_create_window(pX, XCB_COPY_FROM_PARENT, m_window, pScreen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          pScreen->root_visual, 0, nullptr);
        m_clipboard = InternAtom(pX, "CLIPBOARD");
    }

    bool IsConnected() const { return xcb_connection_has_error(m_pConnection.get()) == 0; }

    // Asks for the clipboard as TARGET into the requester's property NAME.
    void Request(const std::string& target, const std::string& name)
    {
        xcb_connection_t* pX = m_pConnection.get();
        xcb_convert_selection(pX, m_window, m_clipboard, InternAtom(pX, target), InternAtom(pX, name),
                              XCB_CURRENT_TIME);
        xcb_flush(pX);
    }

    // The property of each answer that came within the time, in their order;
    // XCB_NONE for a refusal.
    std::vector<xcb_atom_t> Answers(std::size_t wanted, std::chrono::seconds within)
    {
        std::vector<xcb_atom_t> answers;
        xcb_connection_t* pX = m_pConnection.get();
        const auto deadline = dibtest::Clock::now() + within;
        while (answers.size() < wanted && dibtest::Clock::now() < deadline) {
            pollfd descriptor{xcb_get_file_descriptor(pX), POLLIN, 0};
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> pEvent(xcb_poll_for_event(pX), &std::free);
            if (!pEvent) {
                if (xcb_connection_has_error(pX) != 0)
                    break;
                poll(&descriptor, 1, 100);
                continue;
            }
            if ((pEvent->response_type & 0x7F) == XCB_SELECTION_NOTIFY)
                answers.push_back(reinterpret_cast<const xcb_selection_notify_event_t*>(pEvent.get())->property);
        }
        return answers;
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_pConnection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
};

// A program that asked for the PNG and still waits for it when the owner
// quits gets a refusal rather than waiting for ever.
TEST_F(X11ClipboardFixture, WaitingPngRequestIsRefusedWhenTheOwnerQuits)
{
    const CBlockCase c = dibtest::Large24();
    CChildProcess owner;
    ASSERT_NO_FATAL_FAILURE(StartOwner(owner, c));
    CSelectionRequester requester(m_display.Display());
    ASSERT_TRUE(requester.IsConnected());
    requester.Request("image/png", "CORVANE_PASTE");
    const std::string seen = owner.ReadUntil("image/png", 60s);
    owner.CloseStdin();
    ASSERT_EQ(owner.Wait(60s), std::optional<int>(0));
    if (seen.find("request image/png while the PNG was made") == std::string::npos)
        GTEST_SKIP() << "the PNG was done before the paste asked for it, so nothing waited:\n" << seen;
    // Its answer came before the owner was gone, and holds no property.
    EXPECT_EQ(requester.Answers(1, 30s), std::vector<xcb_atom_t>{XCB_NONE}) << "the request was not refused";
}

// How many copies the owner's clipboard holds, asked every few milliseconds
// until it answers with the count wanted or half a minute has passed (the
// owner lives for a minute): the last answer.
std::string HeldCopies(CChildProcess& owner, const std::string& wanted)
{
    std::string answer = "no answer";
    const auto deadline = dibtest::Clock::now() + 30s;
    while (answer != wanted && dibtest::Clock::now() < deadline) {
        if (!owner.WriteStdin("\n"))
            break;
        std::istringstream lines(owner.ReadUntil("\n", 20s));
        for (std::string line; std::getline(lines, line);)
            answer = line;
        if (answer != wanted)
            poll(nullptr, 0, 10);
    }
    return answer;
}

// A copy holds the picture's block and the PNG made from it, as large as the
// picture together; once another program has taken the clipboard, nothing
// can paste them any more, and both are given back.
TEST_F(X11ClipboardFixture, CopyIsReleasedWhenAnotherProgramTakesTheClipboard)
{
    const CBlockCase c = dibtest::Large24();
    CChildProcess owner;
    ASSERT_NO_FATAL_FAILURE(StartOwner(owner, c));
    const std::optional<std::string> png = Paste("image/png");
    ASSERT_TRUE(png);
    ASSERT_FALSE(png->empty());
    EXPECT_EQ(HeldCopies(owner, "held 1"), "held 1");

    // xclip holds its text for as long as it runs, in the foreground.
    CChildProcess taker;
    ASSERT_TRUE(taker.Start({m_xclip, "-selection", "clipboard", "-quiet", "-i"}, m_environment));
    ASSERT_TRUE(taker.WriteStdin("taken"));
    taker.CloseStdin();
    EXPECT_EQ(HeldCopies(owner, "held 0"), "held 0");
    EXPECT_EQ(Paste("UTF8_STRING"), std::optional<std::string>("taken"));

    owner.CloseStdin();
    EXPECT_EQ(owner.Wait(30s), std::optional<int>(0));
}

// Requests for the PNG that wait for it are kept up to the limit; the one
// past it is refused at once instead of kept, so that a flood of requests
// cannot make the owner keep without end.
TEST_F(X11ClipboardFixture, PngRequestsBeyondTheLimitAreRefusedAtOnce)
{
    const CBlockCase c = dibtest::Large24();
    CChildProcess owner;
    ASSERT_NO_FATAL_FAILURE(StartOwner(owner, c));

    CSelectionRequester requester(m_display.Display());
    ASSERT_TRUE(requester.IsConnected());
    constexpr std::size_t kRequests = kMostWaitingPngRequests + 1;
    for (std::size_t i = 0; i < kRequests; ++i)
        requester.Request("image/png", "CORVANE_PASTE_" + std::to_string(i));

    // Every request is answered: with a property for those that waited for
    // the PNG (its bytes, which this test does not read, follow in pieces),
    // without one for the refused.
    const std::vector<xcb_atom_t> answers = requester.Answers(kRequests, 60s);
    const std::size_t answered = answers.size();
    const auto refused = static_cast<std::size_t>(std::count(answers.begin(), answers.end(), xcb_atom_t(XCB_NONE)));
    EXPECT_EQ(answered, kRequests);

    owner.CloseStdin();
    ASSERT_EQ(owner.Wait(60s), std::optional<int>(0));
    const std::string log = owner.Output();
    std::size_t whileMade = 0;
    for (std::size_t at = 0; (at = log.find("request image/png while the PNG was made", at)) != std::string::npos; ++at)
        ++whileMade;
    if (whileMade < kRequests)
        GTEST_SKIP() << "the PNG was done before every request had come, so fewer waited:\n" << log;
    EXPECT_EQ(refused, 1u) << log;
}

}  // namespace
