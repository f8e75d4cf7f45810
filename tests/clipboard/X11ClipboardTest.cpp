#include "DibBlocks.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateXServer.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace std::chrono_literals;
using dibtest::CBlockCase;
using dibtest::CChildProcess;
using dibtest::CPrivateXServer;

class X11ClipboardTest : public ::testing::TestWithParam<CBlockCase> {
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

    std::optional<std::string> Paste(const std::string& target)
    {
        return dibtest::RunForOutput({m_xclip, "-selection", "clipboard", "-t", target, "-o"}, m_environment, 20s);
    }

    std::string m_xclip;
    CPrivateXServer m_display;
    dibtest::Environment m_environment;
};

TEST_P(X11ClipboardTest, ReaderGetsBmpPngAndNothingElse)
{
    const CBlockCase& c = GetParam();
    CChildProcess owner;
    ASSERT_TRUE(owner.Start({CORVANE_CLIPBOARD_OWNER, c.name}, m_environment));
    ASSERT_NE(owner.ReadUntil("ready\n", 30s).find("ready"), std::string::npos)
        << "the owner did not take the clipboard";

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

}  // namespace
