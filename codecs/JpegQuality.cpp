#include "codecs/JpegQuality.h"

namespace {

constexpr int kTableValues = 64;
constexpr int kQualities = 100;

// The example tables of the JPEG standard (Annex K), in natural order, which
// libjpeg scales for a quality.
constexpr std::uint16_t kLuminance[kTableValues] = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
constexpr std::uint16_t kChrominance[kTableValues] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                                      24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The two values the estimate compares first: in the luminance table the
// third of the first row and the sixth of the seventh, in the chrominance
// table the first and the last.
constexpr int kLuminanceProbeA = 2;
constexpr int kLuminanceProbeB = 53;

// A standard value at a quality, as libjpeg scales it for a baseline file.
int Scaled(std::uint16_t value, int quality)
{
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    const int scaled = (value * scale + 50) / 100;
    return scaled < 1 ? 1 : scaled > 255 ? 255 : scaled;
}

struct CQualityMarks {
    // The probes' total and the tables' total at each quality, from 1 up.
    int probes[kQualities];
    int sums[kQualities];
};

CQualityMarks MarksOf(bool bWithChrominance)
{
    CQualityMarks marks{};
    for (int q = 1; q <= kQualities; ++q) {
        int probes = Scaled(kLuminance[kLuminanceProbeA], q) + Scaled(kLuminance[kLuminanceProbeB], q);
        int sum = 0;
        for (int i = 0; i < kTableValues; ++i)
            sum += Scaled(kLuminance[i], q);
        if (bWithChrominance) {
            probes += Scaled(kChrominance[0], q) + Scaled(kChrominance[kTableValues - 1], q);
            for (int i = 0; i < kTableValues; ++i)
                sum += Scaled(kChrominance[i], q);
        }
        marks.probes[q - 1] = probes;
        marks.sums[q - 1] = sum;
    }
    return marks;
}

}  // namespace

int EstimateJpegQuality(const std::array<const std::uint16_t*, 4>& tables)
{
    static const CQualityMarks kDual = MarksOf(true);
    static const CQualityMarks kSingle = MarksOf(false);
    if (!tables[0])
        return 0;
    long sum = 0;
    for (const std::uint16_t* pTable : tables) {
        if (pTable)
            for (int i = 0; i < kTableValues; ++i)
                sum += pTable[i];
    }
    const bool bDual = tables[1] != nullptr;
    const CQualityMarks& marks = bDual ? kDual : kSingle;
    long probes = tables[0][kLuminanceProbeA] + tables[0][kLuminanceProbeB];
    if (bDual)
        probes += tables[1][0] + tables[1][kTableValues - 1];
    // The marks fall as the quality rises: the first quality whose marks the
    // file's do not both stay below is the estimate, when the file's reach
    // it in both or the quality is high enough to be taken as it is.
    for (int i = 0; i < kQualities; ++i) {
        if (probes < marks.probes[i] && sum < marks.sums[i])
            continue;
        if ((probes <= marks.probes[i] && sum <= marks.sums[i]) || i >= 50)
            return i + 1;
        return 0;
    }
    return 0;
}
