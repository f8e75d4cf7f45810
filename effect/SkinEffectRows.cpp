#include "effect/SkinEffectRows.h"

#include "effect/ColorShift.h"

#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Every form below does the arithmetic of ShiftPixelColorValue in the same
// order and with the same roundings, so they agree bit for bit: a product, a
// sum or a quotient of doubles is exactly rounded whether a scalar or a
// vector instruction computes it, and the build never contracts a product
// and a sum into one fused instruction.

namespace {

// The amount of a pixel: its centre value against the mean of its neighbours,
// times the block scale; without smoothing the centre value alone.
inline double PixelAmount(const CSkinEffectRow& row, int x)
{
    const double centre = row.pCentre[x];
    if (!row.bSmoothed)
        return centre * row.dBlockScale;
    const double sum = row.pSum[x];
    const double count = row.pCount[x];
    return (centre * row.dCenterWeight + (row.dNeighbourWeight * sum) / count) * row.dBlockScale;
}

// Branch-free: the sign of each delta and of the amount is unpredictable
// from one pixel to the next. The amounts are small enough for every
// channel value to fit an int before it is clamped.
inline BYTE ShiftChannelScalar(double channel, double weighted, double brightness, double amount)
{
    const double delta = (weighted / brightness) * amount;
    const double half = 0.5 - static_cast<double>(delta < 0.0);
    int value = static_cast<int>(channel + (delta + half));
    // Clamped to 0..255 by masks, which compilers do not turn into jumps.
    value &= ~(value >> 31);
    value -= (value - 255) & ((255 - value) >> 31);
    return static_cast<BYTE>(value);
}

// Red weighs the same in the brightness and in the shares of both
// directions, so one product of red and its weight serves as red's term of
// the brightness and as its share: no form computes it twice or picks
// between two equal weights. Should the weights ever part, this check fails
// and the forms need a red share of their own.
constexpr double kRedWeight = kBrightnessWeights.dRed;
static_assert(kBrighteningWeights.dRed == kRedWeight && kDarkeningWeights.dRed == kRedWeight,
              "the red share is the red term of the brightness");
constexpr double kGreenWeights[2] = {kBrighteningWeights.dGreen, kDarkeningWeights.dGreen};
constexpr double kBlueWeights[2] = {kBrighteningWeights.dBlue, kDarkeningWeights.dBlue};

inline void ShiftPixelScalar(BYTE* pPixel, double amount)
{
    const double blue = pPixel[0];
    const double green = pPixel[1];
    const double red = pPixel[2];
    const double redShare = kRedWeight * red;
    double brightness = redShare + kBrightnessWeights.dGreen * green + kBrightnessWeights.dBlue * blue;
    // A black pixel has no brightness to share. Dividing its zero weights
    // by 1 instead gives deltas of 0, which leave it black, as the plain
    // form's early return does.
    brightness += static_cast<double>((pPixel[0] | pPixel[1] | pPixel[2]) == 0);
    const int darkening = amount < 0.0 ? 1 : 0;
    pPixel[0] = ShiftChannelScalar(blue, kBlueWeights[darkening] * blue, brightness, amount);
    pPixel[1] = ShiftChannelScalar(green, kGreenWeights[darkening] * green, brightness, amount);
    pPixel[2] = ShiftChannelScalar(red, redShare, brightness, amount);
}

// The centre values and the prefix from block firstBlock to the end of the
// row, with running the prefix at that block's left edge. The scalar form
// does the whole row with it, the vector form the blocks it leaves over.
void ExpandBlocksFrom(const std::int16_t* blockRow, const int* columnSums, int width, int firstBlock,
                      std::uint32_t running, int* centre, std::uint32_t* prefix)
{
    const int fullBlocks = width / 3;
    for (int bx = firstBlock; bx < fullBlocks; ++bx) {
        const int value = blockRow[bx];
        centre[3 * bx] = value;
        centre[3 * bx + 1] = value;
        centre[3 * bx + 2] = value;
    }
    for (int x = fullBlocks * 3; x < width; ++x)
        centre[x] = blockRow[fullBlocks];
    if (!columnSums)
        return;
    // The column sums are the same over a block's three columns, so the
    // prefix grows by one block's sum per column.
    prefix[3 * firstBlock] = running;
    for (int bx = firstBlock; bx < fullBlocks; ++bx) {
        const auto columnSum = static_cast<std::uint32_t>(columnSums[bx]);
        std::uint32_t* pPrefix = prefix + 3 * bx;
        pPrefix[1] = running + columnSum;
        pPrefix[2] = running + 2 * columnSum;
        running += 3 * columnSum;
        pPrefix[3] = running;
    }
    for (int x = fullBlocks * 3; x < width; ++x) {
        running += static_cast<std::uint32_t>(columnSums[fullBlocks]);
        prefix[x + 1] = running;
    }
}

}  // namespace

void ExpandBlockRowScalar(const std::int16_t* blockRow, const int* columnSums, int width, int* centre,
                          std::uint32_t* prefix)
{
    ExpandBlocksFrom(blockRow, columnSums, width, 0, 0, centre, prefix);
}

// Each row form works on a copy of the row's description: the pixel bytes
// it writes could otherwise, as far as the compiler knows, change the
// description, which it would then read again for every pixel.
void ShiftRowScalar(const CSkinEffectRow& shared)
{
    const CSkinEffectRow row = shared;
    // The amounts of a run of pixels first, then their shifts: two short
    // loops keep the divider busier than one long one.
    constexpr int kRun = 64;
    double amounts[kRun];
    for (int first = 0; first < row.nWidth; first += kRun) {
        const int count = row.nWidth - first < kRun ? row.nWidth - first : kRun;
        for (int i = 0; i < count; ++i)
            amounts[i] = PixelAmount(row, first + i);
        BYTE* pPixel = row.pPixels + 3 * static_cast<std::size_t>(first);
        for (int i = 0; i < count; ++i, pPixel += 3)
            ShiftPixelScalar(pPixel, amounts[i]);
    }
}

#if defined(__x86_64__)

namespace {

// SSE2 has no blend instruction; the mask picks lanes by bits.
inline __m128d SelectSse2(__m128d mask, __m128d whereSet, __m128d whereClear)
{
    return _mm_or_pd(_mm_and_pd(mask, whereSet), _mm_andnot_pd(mask, whereClear));
}

inline __m128d ShiftChannelsSse2(__m128d channel, __m128d weighted, __m128d brightness, __m128d amount)
{
    const __m128d delta = _mm_mul_pd(_mm_div_pd(weighted, brightness), amount);
    const __m128d half = SelectSse2(_mm_cmpge_pd(delta, _mm_setzero_pd()), _mm_set1_pd(0.5), _mm_set1_pd(-0.5));
    return _mm_add_pd(channel, _mm_add_pd(delta, half));
}

inline void ShiftTwoPixelsSse2(BYTE* pPixel, __m128d amount)
{
    const __m128d blue = _mm_set_pd(pPixel[3], pPixel[0]);
    const __m128d green = _mm_set_pd(pPixel[4], pPixel[1]);
    const __m128d red = _mm_set_pd(pPixel[5], pPixel[2]);
    const __m128d redShare = _mm_mul_pd(_mm_set1_pd(kRedWeight), red);
    const __m128d brightness =
        _mm_add_pd(_mm_add_pd(redShare, _mm_mul_pd(_mm_set1_pd(kBrightnessWeights.dGreen), green)),
                   _mm_mul_pd(_mm_set1_pd(kBrightnessWeights.dBlue), blue));
    const __m128d brightening = _mm_cmpge_pd(amount, _mm_setzero_pd());
    const __m128d greenWeight =
        SelectSse2(brightening, _mm_set1_pd(kBrighteningWeights.dGreen), _mm_set1_pd(kDarkeningWeights.dGreen));
    const __m128d blueWeight =
        SelectSse2(brightening, _mm_set1_pd(kBrighteningWeights.dBlue), _mm_set1_pd(kDarkeningWeights.dBlue));
    const __m128i newBlue = _mm_cvttpd_epi32(ShiftChannelsSse2(blue, _mm_mul_pd(blueWeight, blue), brightness, amount));
    const __m128i newGreen =
        _mm_cvttpd_epi32(ShiftChannelsSse2(green, _mm_mul_pd(greenWeight, green), brightness, amount));
    const __m128i newRed = _mm_cvttpd_epi32(ShiftChannelsSse2(red, redShare, brightness, amount));
    // Truncated first, clamped by the saturating packs, as in the AVX2 form:
    // the bytes come out as blue 0, blue 1, 0, 0, green 0, green 1, 0, 0,
    // then red 0, red 1.
    const __m128i channels =
        _mm_packus_epi16(_mm_packs_epi32(newBlue, newGreen), _mm_packs_epi32(newRed, _mm_setzero_si128()));
    const auto blueGreen = static_cast<std::uint64_t>(_mm_cvtsi128_si64(channels));
    const auto reds = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(channels, 8)));
    pPixel[0] = static_cast<BYTE>(blueGreen);
    pPixel[1] = static_cast<BYTE>(blueGreen >> 32);
    pPixel[2] = static_cast<BYTE>(reds);
    pPixel[3] = static_cast<BYTE>(blueGreen >> 8);
    pPixel[4] = static_cast<BYTE>(blueGreen >> 40);
    pPixel[5] = static_cast<BYTE>(reds >> 8);
}

inline __m128d TwoAmountsSse2(const CSkinEffectRow& row, int x)
{
    const __m128d centre = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.pCentre + x)));
    const __m128d scale = _mm_set1_pd(row.dBlockScale);
    if (!row.bSmoothed)
        return _mm_mul_pd(centre, scale);
    const __m128d sum = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.pSum + x)));
    const __m128d count = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.pCount + x)));
    const __m128d weighted = _mm_add_pd(_mm_mul_pd(centre, _mm_set1_pd(row.dCenterWeight)),
                                        _mm_div_pd(_mm_mul_pd(_mm_set1_pd(row.dNeighbourWeight), sum), count));
    return _mm_mul_pd(weighted, scale);
}

}  // namespace

void ShiftRowSse2(const CSkinEffectRow& shared)
{
    const CSkinEffectRow row = shared;
    int x = 0;
    for (; x + 2 <= row.nWidth; x += 2)
        ShiftTwoPixelsSse2(row.pPixels + 3 * static_cast<std::size_t>(x), TwoAmountsSse2(row, x));
    for (; x < row.nWidth; ++x)
        ShiftPixelScalar(row.pPixels + 3 * static_cast<std::size_t>(x), PixelAmount(row, x));
}

bool HasSse2() { return true; }

namespace {

__attribute__((target("avx2"))) inline __m256d ShiftChannelsAvx2(__m256d channel, __m256d weighted, __m256d brightness,
                                                                 __m256d amount)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d delta = _mm256_mul_pd(_mm256_div_pd(weighted, brightness), amount);
    const __m256d half =
        _mm256_blendv_pd(_mm256_set1_pd(-0.5), _mm256_set1_pd(0.5), _mm256_cmp_pd(delta, zero, _CMP_GE_OQ));
    return _mm256_add_pd(channel, _mm256_add_pd(delta, half));
}

// Four pixels, twelve bytes at pPixel; sixteen bytes are read, so the caller
// keeps four bytes of the same row behind them.
__attribute__((target("avx2"))) inline void ShiftFourPixelsAvx2(BYTE* pPixel, __m256d amount)
{
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pPixel));
    const __m128i blueBytes = _mm_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
    const __m128i greenBytes = _mm_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
    const __m128i redBytes = _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    const __m256d blue = _mm256_cvtepi32_pd(_mm_shuffle_epi8(packed, blueBytes));
    const __m256d green = _mm256_cvtepi32_pd(_mm_shuffle_epi8(packed, greenBytes));
    const __m256d red = _mm256_cvtepi32_pd(_mm_shuffle_epi8(packed, redBytes));

    const __m256d redShare = _mm256_mul_pd(_mm256_set1_pd(kRedWeight), red);
    const __m256d brightness =
        _mm256_add_pd(_mm256_add_pd(redShare, _mm256_mul_pd(_mm256_set1_pd(kBrightnessWeights.dGreen), green)),
                      _mm256_mul_pd(_mm256_set1_pd(kBrightnessWeights.dBlue), blue));
    const __m256d brightening = _mm256_cmp_pd(amount, _mm256_setzero_pd(), _CMP_GE_OQ);
    const __m256d greenWeight = _mm256_blendv_pd(_mm256_set1_pd(kDarkeningWeights.dGreen),
                                                 _mm256_set1_pd(kBrighteningWeights.dGreen), brightening);
    const __m256d blueWeight = _mm256_blendv_pd(_mm256_set1_pd(kDarkeningWeights.dBlue),
                                                _mm256_set1_pd(kBrighteningWeights.dBlue), brightening);

    const __m128i newBlue =
        _mm256_cvttpd_epi32(ShiftChannelsAvx2(blue, _mm256_mul_pd(blueWeight, blue), brightness, amount));
    const __m128i newGreen =
        _mm256_cvttpd_epi32(ShiftChannelsAvx2(green, _mm256_mul_pd(greenWeight, green), brightness, amount));
    const __m128i newRed = _mm256_cvttpd_epi32(ShiftChannelsAvx2(red, redShare, brightness, amount));

    // The channels are truncated first and clamped by the saturating packs,
    // which gives what clamping the doubles would: the amounts are small
    // enough for every value to fit an integer. A black pixel's NaN converts
    // to the most negative integer and so becomes 0.
    const __m128i blueGreen = _mm_packs_epi32(newBlue, newGreen);
    const __m128i redRed = _mm_packs_epi32(newRed, newRed);
    const __m128i channels = _mm_packus_epi16(blueGreen, redRed);
    const __m128i interleave = _mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
    const __m128i result = _mm_shuffle_epi8(channels, interleave);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pPixel), result);
    const int lastFour = _mm_cvtsi128_si32(_mm_srli_si128(result, 8));
    __builtin_memcpy(pPixel + 8, &lastFour, 4);
}

__attribute__((target("avx2"))) inline __m256d FourAmountsAvx2(const CSkinEffectRow& row, int x)
{
    const __m256d centre = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.pCentre + x)));
    const __m256d scale = _mm256_set1_pd(row.dBlockScale);
    if (!row.bSmoothed)
        return _mm256_mul_pd(centre, scale);
    const __m256d sum = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.pSum + x)));
    const __m256d count = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.pCount + x)));
    const __m256d weighted =
        _mm256_add_pd(_mm256_mul_pd(centre, _mm256_set1_pd(row.dCenterWeight)),
                      _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(row.dNeighbourWeight), sum), count));
    return _mm256_mul_pd(weighted, scale);
}

}  // namespace

// Eight blocks make twenty-four pixels, three vectors of eight: the index
// tables say which block each pixel lies in, the offset tables how many of
// the block's columns lie left of it.
__attribute__((target("avx2"))) void ExpandBlockRowAvx2(const std::int16_t* blockRow, const int* columnSums, int width,
                                                        int* centre, std::uint32_t* prefix)
{
    const __m256i blockOf[3] = {_mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2), _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
                                _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7)};
    const __m256i columnsBefore[3] = {_mm256_setr_epi32(0, 1, 2, 0, 1, 2, 0, 1),
                                      _mm256_setr_epi32(2, 0, 1, 2, 0, 1, 2, 0),
                                      _mm256_setr_epi32(1, 2, 0, 1, 2, 0, 1, 2)};
    const int fullBlocks = width / 3;
    std::uint32_t running = 0;
    int bx = 0;
    for (; bx + 8 <= fullBlocks; bx += 8) {
        const __m256i values = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blockRow + bx)));
        for (int part = 0; part < 3; ++part)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(centre + 3 * bx + 8 * part),
                                _mm256_permutevar8x32_epi32(values, blockOf[part]));
        if (!columnSums)
            continue;
        // The sum of the columns left of each block: three times the
        // column sums of the blocks before it, summed in a vector by
        // shifts, then carried from the low half into the high one.
        const __m256i sums = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columnSums + bx));
        const __m256i blockSums = _mm256_add_epi32(_mm256_add_epi32(sums, sums), sums);
        __m256i inclusive = _mm256_add_epi32(blockSums, _mm256_slli_si256(blockSums, 4));
        inclusive = _mm256_add_epi32(inclusive, _mm256_slli_si256(inclusive, 8));
        const __m256i lowTotal = _mm256_permutevar8x32_epi32(inclusive, _mm256_set1_epi32(3));
        inclusive = _mm256_add_epi32(inclusive, _mm256_blend_epi32(_mm256_setzero_si256(), lowTotal, 0xF0));
        const __m256i before =
            _mm256_add_epi32(_mm256_sub_epi32(inclusive, blockSums), _mm256_set1_epi32(static_cast<int>(running)));
        running += static_cast<std::uint32_t>(_mm256_extract_epi32(inclusive, 7));
        for (int part = 0; part < 3; ++part) {
            const __m256i start = _mm256_permutevar8x32_epi32(before, blockOf[part]);
            const __m256i step = _mm256_permutevar8x32_epi32(sums, blockOf[part]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(prefix + 3 * bx + 8 * part),
                                _mm256_add_epi32(start, _mm256_mullo_epi32(step, columnsBefore[part])));
        }
    }
    // The vector part wrote the prefix up to the column before block bx; the
    // rest goes on from there.
    ExpandBlocksFrom(blockRow, columnSums, width, bx, running, centre, prefix);
}

__attribute__((target("avx2"))) void ShiftRowAvx2(const CSkinEffectRow& shared)
{
    const CSkinEffectRow row = shared;
    int x = 0;
    // A group of four reads sixteen bytes, four past its pixels; stopping two
    // pixels early keeps that read inside the row's own pixels.
    for (; x + 6 <= row.nWidth; x += 4)
        ShiftFourPixelsAvx2(row.pPixels + 3 * static_cast<std::size_t>(x), FourAmountsAvx2(row, x));
    for (; x < row.nWidth; ++x)
        ShiftPixelScalar(row.pPixels + 3 * static_cast<std::size_t>(x), PixelAmount(row, x));
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

#else

void ExpandBlockRowAvx2(const std::int16_t* blockRow, const int* columnSums, int width, int* centre,
                        std::uint32_t* prefix)
{
    ExpandBlockRowScalar(blockRow, columnSums, width, centre, prefix);
}

void ShiftRowSse2(const CSkinEffectRow& row) { ShiftRowScalar(row); }

void ShiftRowAvx2(const CSkinEffectRow& row) { ShiftRowScalar(row); }

bool HasSse2() { return false; }

bool HasAvx2() { return false; }

#endif
