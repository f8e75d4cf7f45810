// The JPEG writer encodes strips of MCU rows on its own and joins them. The
// joined file must be the very one libjpeg writes for the whole picture with
// the same restart interval, decode to the pixels of a file written without
// one, and come out the same whichever way the strips are run.

#include "codecs/JpegStripEncoder.h"
#include "codecs/JpegCodec.h"
#include "dib/Dib.h"
#include "dib/PlainDib.h"
#include "platform/1-core/TaskRunner.h"

#include "tests/support/DibImage.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryByteSource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <jpeglib.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct CSizeCase {
    int width;
    int height;
    JpegSampling sampling;
    // The layout this picture must get: strips, and the DRI interval.
    std::size_t nStrips;
    std::uint32_t nRestartInterval;
};

void PrintTo(const CSizeCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << " sampling " << static_cast<int>(c.sampling);
}

// A picture that changes smoothly, with noise on top, so that every strip
// codes different data and the colour channels differ from one another.
std::unique_ptr<CDibSkin> Picture(int width, int height)
{
    std::unique_ptr<CDibSkin> dib = MakeDib(width, height);
    std::mt19937 random(static_cast<unsigned>(width * 7919 + height));
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < height; ++y) {
        BYTE* row = Plain24BitRowFromTop(*dib, static_cast<std::uint32_t>(y));
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<BYTE>(std::clamp((x * 3 + y) % 256 + noise(random), 0, 255));
            row[3 * x + 1] = static_cast<BYTE>(std::clamp((y * 5) % 256 + noise(random), 0, 255));
            row[3 * x + 2] = static_cast<BYTE>(std::clamp(((x ^ y) & 0xFF) + noise(random), 0, 255));
        }
    }
    return dib;
}

// The whole picture written by libjpeg in one go, with the writer's settings
// and the restart interval asked (0 for none).
Bytes EncodeInOneGo(const CDib& dib, int quality, JpegSampling sampling, unsigned restartInterval)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* pOut = nullptr;
    unsigned long nOut = 0;
    jpeg_mem_dest(&cinfo, &pOut, &nOut);
    const CSize size = dib.GetSizeInPixels();
    cinfo.image_width = static_cast<JDIMENSION>(size.cx);
    cinfo.image_height = static_cast<JDIMENSION>(size.cy);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.comp_info[0].h_samp_factor = sampling == JpegSampling::Full444 ? 1 : 2;
    cinfo.comp_info[0].v_samp_factor = sampling == JpegSampling::Quarter420 ? 2 : 1;
    cinfo.restart_interval = restartInterval;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = Plain24BitRowFromTop(dib, cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(pOut, pOut + nOut);
    std::free(pOut);
    return bytes;
}

std::vector<BYTE> DecodedBits(const Bytes& file)
{
    CMemorySource source(file);
    CDibSkin dib;
    CPictureExtras extras;
    const CCodecOutcome outcome = DecodeJpeg(source, CDecodeLimits(), dib, extras);
    EXPECT_TRUE(outcome.Succeeded()) << outcome.nResult;
    return outcome.Succeeded() ? BitsOf(dib) : std::vector<BYTE>();
}

JpegStripRunner RunnerWithHelpers(int helpers)
{
    return [helpers](std::size_t nStrips, const std::function<void(std::size_t)>& encode) {
        ForEachOnWorkers(nStrips, helpers, [&encode](int, std::size_t strip) { encode(strip); });
    };
}

// Every restart marker of the file, in order, as its second byte.
std::vector<int> RestartMarkers(const Bytes& file)
{
    std::vector<int> markers;
    for (std::size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] >= JPEG_RST0 && file[i + 1] <= JPEG_RST0 + 7)
            markers.push_back(file[i + 1] - JPEG_RST0);
    }
    return markers;
}

class JpegStripEncoderTest : public ::testing::TestWithParam<CSizeCase> {};

// Sizes of one strip (the file is today's, restart-free), of a few, of more
// than eight (the markers count round), odd sizes whose last strip and last
// MCU are partial, one pixel wide or high, and a width of thousands of MCUs
// where every MCU row is a strip of its own.
const CSizeCase kSizeCases[] = {
    {1, 1, JpegSampling::Full444, 1, 0},
    {1, 37, JpegSampling::Quarter420, 1, 0},
    {45, 1, JpegSampling::Half422, 1, 0},
    {512, 512, JpegSampling::Full444, 1, 0},
    {701, 503, JpegSampling::Full444, 2, 47 * 88},
    {701, 503, JpegSampling::Half422, 2, 47 * 44},
    {701, 503, JpegSampling::Quarter420, 2, 24 * 44},
    {2001, 1103, JpegSampling::Full444, 9, 17 * 251},
    {1999, 1101, JpegSampling::Quarter420, 8, 9 * 125},
    {40001, 77, JpegSampling::Full444, 10, 5001},
    {40001, 77, JpegSampling::Half422, 10, 2501},
};

TEST_P(JpegStripEncoderTest, JoinedFileIsLibjpegsOwnWithItsRestartIntervalAndDecodesAsWithoutOne)
{
    const CSizeCase& c = GetParam();
    const std::unique_ptr<CDibSkin> dib = Picture(c.width, c.height);
    const CJpegStripLayout layout =
        JpegStripLayoutFor(static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height), c.sampling);
    EXPECT_EQ(layout.nStrips, c.nStrips);
    EXPECT_EQ(layout.nRestartInterval, c.nRestartInterval);
    ASSERT_LE(layout.nRestartInterval, 65535u);

    Bytes joined;
    const CCodecOutcome outcome = EncodeJpeg(*dib, CPictureExtras(), 92, c.sampling, joined);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.nResult;
    EXPECT_EQ(joined, EncodeInOneGo(*dib, 92, c.sampling, layout.nRestartInterval));
    const std::vector<int> markers = RestartMarkers(joined);
    ASSERT_EQ(markers.size(), c.nStrips - 1);
    for (std::size_t i = 0; i < markers.size(); ++i)
        EXPECT_EQ(markers[i], static_cast<int>(i % 8)) << i;
    EXPECT_EQ(DecodedBits(joined), DecodedBits(EncodeInOneGo(*dib, 92, c.sampling, 0)));

    // However many threads share the strips, the bytes stay.
    for (int helpers : {1, 2, 15}) {
        Bytes threaded;
        CVectorByteSink sink(threaded);
        ASSERT_TRUE(EncodeJpeg(*dib, CPictureExtras(), 92, c.sampling, sink, RunnerWithHelpers(helpers)).Succeeded());
        EXPECT_EQ(threaded, joined) << helpers << " helpers";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, JpegStripEncoderTest, ::testing::ValuesIn(kSizeCases));

// The widest picture a JPEG file holds keeps its restart interval within
// the DRI marker's 16 bits, and the strips cover every row once.
TEST(JpegStripLayoutTest, StripsCoverThePictureAndTheIntervalFitsItsMarker)
{
    for (JpegSampling sampling : {JpegSampling::Full444, JpegSampling::Half422, JpegSampling::Quarter420}) {
        for (std::uint32_t width : {1u, 8u, 9u, 4000u, 65500u}) {
            for (std::uint32_t height : {1u, 15u, 16u, 17u, 3000u, 65500u}) {
                const CJpegStripLayout layout = JpegStripLayoutFor(width, height, sampling);
                ASSERT_GE(layout.nStrips, 1u);
                EXPECT_LE(layout.nRestartInterval, 65535u) << width << "x" << height;
                EXPECT_GE(std::uint64_t{layout.nRowsPerStrip} * layout.nStrips, height);
                EXPECT_LT(std::uint64_t{layout.nRowsPerStrip} * (layout.nStrips - 1), height);
                EXPECT_EQ(layout.nRestartInterval == 0, layout.nStrips == 1);
                const std::uint32_t mcuHeight = sampling == JpegSampling::Quarter420 ? 16 : 8;
                if (layout.nStrips > 1) {
                    EXPECT_EQ(layout.nRowsPerStrip % mcuHeight, 0u);
                }
            }
        }
    }
}

// The EXIF block, the ICC profile and the resolution go into the one set
// of headers of a file of many strips.
TEST(JpegStripEncoderMetadataTest, ManyStripsKeepTheMetadata)
{
    const std::unique_ptr<CDibSkin> dib = Picture(1203, 811);
    CPictureExtras extras;
    extras.exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    extras.icc.assign(70000, 0x5A);
    extras.resolution.eUnit = CPictureResolution::perInch;
    extras.resolution.dX = 300;
    extras.resolution.dY = 300;
    Bytes file;
    ASSERT_TRUE(EncodeJpeg(*dib, extras, 90, JpegSampling::Quarter420, file).Succeeded());
    ASSERT_GT(RestartMarkers(file).size(), 1u);
    CMemorySource source(file);
    CDibSkin read;
    CPictureExtras readExtras;
    ASSERT_TRUE(DecodeJpeg(source, CDecodeLimits(), read, readExtras).Succeeded());
    EXPECT_EQ(readExtras.exif, extras.exif);
    EXPECT_EQ(readExtras.icc, extras.icc);
    EXPECT_EQ(readExtras.resolution.eUnit, CPictureResolution::perInch);
    EXPECT_EQ(readExtras.resolution.dX, 300);
    EXPECT_EQ(readExtras.resolution.dY, 300);
    EXPECT_EQ(read.GetSizeInPixels().cx, 1203);
    EXPECT_EQ(read.GetSizeInPixels().cy, 811);
}

// Takes bytes until nRoom is used up, then refuses, and counts what it was
// asked after that.
class CFullSink : public CByteSink {
public:
    explicit CFullSink(std::size_t nRoom) : m_nRoom(nRoom) {}
    bool Write(const std::uint8_t*, std::size_t nCount) override
    {
        if (m_bRefused) {
            ++m_nCallsAfterRefusal;
            return false;
        }
        if (nCount > m_nRoom) {
            m_bRefused = true;
            return false;
        }
        m_nRoom -= nCount;
        m_nTaken += nCount;
        return true;
    }
    std::size_t m_nRoom;
    std::size_t m_nTaken = 0;
    bool m_bRefused = false;
    int m_nCallsAfterRefusal = 0;
};

// A sink that fills up, in the headers, in the first strip or in a later
// one, fails the encode, and is not written to again.
TEST(JpegStripEncoderSinkTest, AFullSinkFailsTheEncodeAndIsLeftAlone)
{
    const std::unique_ptr<CDibSkin> dib = Picture(2001, 1103);
    Bytes whole;
    ASSERT_TRUE(EncodeJpeg(*dib, CPictureExtras(), 92, JpegSampling::Full444, whole).Succeeded());
    for (std::size_t room : {std::size_t{0}, std::size_t{100}, std::size_t{1000}, whole.size() / 2, whole.size() - 1}) {
        for (int helpers : {0, 3}) {
            CFullSink sink(room);
            const CCodecOutcome outcome =
                EncodeJpeg(*dib, CPictureExtras(), 92, JpegSampling::Full444, sink, RunnerWithHelpers(helpers));
            EXPECT_FALSE(outcome.Succeeded()) << room;
            EXPECT_TRUE(sink.m_bRefused) << room;
            EXPECT_EQ(sink.m_nCallsAfterRefusal, 0) << room;
            EXPECT_LE(sink.m_nTaken, room);
        }
    }
    CFullSink roomy(whole.size());
    EXPECT_TRUE(EncodeJpeg(*dib, CPictureExtras(), 92, JpegSampling::Full444, roomy, RunnerWithHelpers(3)).Succeeded());
    EXPECT_EQ(roomy.m_nTaken, whole.size());
}

// ImageMagick reads a file of many strips without a complaint, at its size.
TEST(JpegStripEncoderPeerTest, ImageMagickReadsAFileOfManyStrips)
{
    const char* identify = "/usr/bin/identify";
    if (access(identify, X_OK) != 0)
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    const std::unique_ptr<CDibSkin> dib = Picture(1999, 1101);
    Bytes file;
    ASSERT_TRUE(EncodeJpeg(*dib, CPictureExtras(), 85, JpegSampling::Quarter420, file).Succeeded());
    const std::string folder = testing::TempDir() + "/jpeg-strips-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/strips.jpg";
    const std::string listing = folder + "/identify.txt";
    ASSERT_TRUE(WriteFileBytes(path, file));
    // -verbose decodes every pixel; a damaged stream shows as a warning.
    const std::string command = std::string(identify) + " -verbose '" + path + "' > '" + listing + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string text = ReadFileText(listing);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("Geometry: 1999x1101+0+0"), std::string::npos) << text;
    EXPECT_EQ(text.find("Corrupt"), std::string::npos) << text;
    EXPECT_EQ(text.find("arning"), std::string::npos) << text;
}

}  // namespace
