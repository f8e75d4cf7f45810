// JPEG files cut short at every byte, in each way the image data may be laid
// out in scans: one scan for all components, one scan per component, and the
// scans of a progressive file, each of which refines the whole picture. A
// file of several scans cut exactly where a scan begins is a complete file
// to libjpeg's eyes, only of a coarser picture; the reader must still refuse
// it, since rows were never given all their data.

#include "codecs/CodecOutcomeText.h"
#include "codecs/JpegCodec.h"
#include "dib/Dib.h"
#include "dib/PlainDib.h"

#include "tests/support/DibImage.h"
#include "tests/support/MemoryByteSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

enum class ScanLayout { Interleaved, OneScanPerComponent, Progressive };

struct CLayoutCase {
    const char* pszName;
    ScanLayout layout;
    // How many scans a file in this layout holds.
    std::size_t nScans;
};

void PrintTo(const CLayoutCase& c, std::ostream* os) { *os << c.pszName; }

constexpr JDIMENSION kWidth = 37;
constexpr JDIMENSION kHeight = 29;

// Colours that change across the picture in every component, so that each
// scan carries data of its own.
std::vector<JSAMPLE> PictureRows()
{
    std::vector<JSAMPLE> rgb(std::size_t{kWidth} * kHeight * 3);
    for (JDIMENSION y = 0; y < kHeight; ++y) {
        for (JDIMENSION x = 0; x < kWidth; ++x) {
            JSAMPLE* p = &rgb[(std::size_t{y} * kWidth + x) * 3];
            p[0] = static_cast<JSAMPLE>((x * 7 + y * 3) & 0xFF);
            p[1] = static_cast<JSAMPLE>((x * x + 5 * y) & 0xFF);
            p[2] = static_cast<JSAMPLE>((255 - 6 * y + x) & 0xFF);
        }
    }
    return rgb;
}

// The picture above written by libjpeg itself in the layout asked.
Bytes EncodeInLayout(ScanLayout layout)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* pOut = nullptr;
    unsigned long nOut = 0;
    jpeg_mem_dest(&cinfo, &pOut, &nOut);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // Sequential scans of one component each: the whole of Y, then Cb, then
    // Cr.
    jpeg_scan_info perComponent[3]{};
    if (layout == ScanLayout::OneScanPerComponent) {
        for (int i = 0; i < 3; ++i) {
            perComponent[i].comps_in_scan = 1;
            perComponent[i].component_index[0] = i;
            perComponent[i].Ss = 0;
            perComponent[i].Se = 63;
        }
        cinfo.scan_info = perComponent;
        cinfo.num_scans = 3;
    } else if (layout == ScanLayout::Progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> rgb = PictureRows();
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[std::size_t{cinfo.next_scanline} * kWidth * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(pOut, pOut + nOut);
    std::free(pOut);
    return bytes;
}

// Where the data of each scan ends: at the first marker behind its SOS
// header, which may be the next scan's header, its tables, or the end of
// the image. Inside a scan's data a 0xFF byte is followed by 0 (a stuffed
// byte) or by a restart marker.
std::vector<std::size_t> ScanEnds(const Bytes& jpeg)
{
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i + 3 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDA)
            continue;
        std::size_t at = i + 2 + ((std::size_t{jpeg[i + 2]} << 8) | jpeg[i + 3]);
        while (at + 1 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] != 0 && (jpeg[at + 1] & 0xF8) != 0xD0))
            ++at;
        ends.push_back(at);
        i = at - 1;
    }
    return ends;
}

struct CDecoded {
    CCodecOutcome outcome;
    CDibSkin dib;
    CPictureExtras extras;
};

void DecodePrefix(const Bytes& whole, std::size_t nLength, CDecoded& decoded)
{
    const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(nLength));
    CMemorySource source(prefix);
    CDecodeLimits limits;
    limits.nInputBytes = prefix.size();
    decoded.outcome = DecodeJpeg(source, limits, decoded.dib, decoded.extras);
}

class CutJpegTest : public ::testing::TestWithParam<CLayoutCase> {};

// Every cut before the end marker is refused and leaves no picture, at the
// end of each scan as anywhere else; a file that lacks only its end
// marker (or the last byte of it) still gives the whole picture.
TEST_P(CutJpegTest, EveryCutBeforeTheEndMarkerIsRefused)
{
    const Bytes whole = EncodeInLayout(GetParam().layout);
    ASSERT_GT(whole.size(), 4u);
    ASSERT_EQ(whole[whole.size() - 2], 0xFF);
    ASSERT_EQ(whole[whole.size() - 1], JPEG_EOI);
    ASSERT_EQ(ScanEnds(whole).size(), GetParam().nScans);

    CDecoded reference;
    DecodePrefix(whole, whole.size(), reference);
    ASSERT_TRUE(reference.outcome.Succeeded()) << DescribeCodecOutcome(reference.outcome);
    ASSERT_EQ(reference.dib.GetSizeInPixels(), CSize(kWidth, kHeight));
    const std::vector<BYTE> wholeBits = BitsOf(reference.dib);

    // The ends of the scans are among the cuts, and each is named when it
    // fails, so that the report tells them from the other cuts.
    const std::vector<std::size_t> ends = ScanEnds(whole);
    for (std::size_t length = 0; length + 2 < whole.size(); ++length) {
        const bool bScanEnd = std::find(ends.begin(), ends.end(), length) != ends.end();
        SCOPED_TRACE((bScanEnd ? "cut where a scan's data ends, after " : "cut after ") + std::to_string(length) +
                     " of " + std::to_string(whole.size()) + " bytes");
        CDecoded decoded;
        DecodePrefix(whole, length, decoded);
        EXPECT_FALSE(decoded.outcome.Succeeded());
        EXPECT_FALSE(DescribeCodecOutcome(decoded.outcome).empty());
        EXPECT_EQ(decoded.dib.m_pBits, nullptr);
        if (decoded.outcome.Succeeded())
            break;
    }
    // Without its end marker, or its last byte, a file whose rows all
    // arrived may be taken, as the whole picture and nothing less; a file of
    // several scans cannot tell that no scan was to follow and is refused.
    for (std::size_t missing : {std::size_t{2}, std::size_t{1}}) {
        SCOPED_TRACE("the last " + std::to_string(missing) + " bytes missing");
        CDecoded decoded;
        DecodePrefix(whole, whole.size() - missing, decoded);
        if (decoded.outcome.Succeeded())
            EXPECT_EQ(BitsOf(decoded.dib), wholeBits);
        else
            EXPECT_EQ(decoded.dib.m_pBits, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CutJpegTest,
                         ::testing::Values(CLayoutCase{"Interleaved", ScanLayout::Interleaved, 1},
                                           CLayoutCase{"OneScanPerComponent", ScanLayout::OneScanPerComponent, 3},
                                           // jpeg_simple_progression's script for colour.
                                           CLayoutCase{"Progressive", ScanLayout::Progressive, 10}),
                         [](const auto& info) { return std::string(info.param.pszName); });

}  // namespace
