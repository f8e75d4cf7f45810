#pragma once
// What the PNG and JPEG fuzz targets share: the input read as corvane-apply
// reads a file of that format, once as a file whose length is known and once
// as a pipe's bytes (whose length is not), and whatever is read written back
// as PNG and as JPEG and read again. A read must succeed with a picture that
// the writers take, or fail with a reason; a PNG written from it must read
// back to the same pixels and alpha.

#include "codecs/CodecOutcomeText.h"
#include "codecs/JpegCodec.h"
#include "codecs/PictureFormat.h"
#include "codecs/PngCodec.h"
#include "dib/Dib.h"
#include "dib/PlainDib.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#ifdef CORVANE_LIBFUZZER
#include <sanitizer/allocator_interface.h>
#endif

namespace fuzzcodec {

// Bytes in memory, handed out as a file's or a pipe's: a short count only at
// the end.
class CBytesSource final : public CByteSource {
public:
    CBytesSource(const std::uint8_t* pData, std::size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    std::size_t Read(void* pBuffer, std::size_t nCount) override
    {
        const std::size_t nGiven = std::min(nCount, m_nSize - m_nNext);
        if (nGiven)
            std::memcpy(pBuffer, m_pData + m_nNext, nGiven);
        m_nNext += nGiven;
        return nGiven;
    }
    int GetOsError() const override { return 0; }

private:
    const std::uint8_t* m_pData;
    std::size_t m_nSize;
    std::size_t m_nNext = 0;
};

// Writing and reading back a picture of more pixels than this takes long
// and finds nothing that a smaller one does not.
constexpr std::uint64_t kMostPixelsWritten = std::uint64_t{1} << 22;

constexpr LONG kMostJpegSide = 65500;
// One APP1 marker, less the "Exif" prefix; 255 APP2 markers of an ICC
// profile's pieces.
constexpr std::size_t kMostJpegExifBytes = 65533 - 6;
constexpr std::size_t kMostJpegIccBytes = std::size_t{255} * 65519;

[[noreturn]] inline void Fail() { std::abort(); }

inline CCodecOutcome Decode(PictureFormat format, const std::uint8_t* pData, std::size_t nSize,
                            std::uint64_t nInputBytes, CDib& dib, CPictureExtras& extras)
{
    CBytesSource source(pData, nSize);
    CDecodeLimits limits;
    limits.nInputBytes = nInputBytes;
    return format == PictureFormat::Png ? DecodePng(source, limits, dib, extras)
                                        : DecodeJpeg(source, limits, dib, extras);
}

// Every byte of every row, padding included, so that a row left outside its
// block shows under the address sanitizer.
inline unsigned SumOfRows(const CDib& dib)
{
    const CSize size = dib.GetSizeInPixels();
    unsigned sum = 0;
    for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(size.cy); ++y) {
        const BYTE* pRow = Plain24BitRowFromTop(dib, y);
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(size.cx) * 3; ++x)
            sum += pRow[x];
    }
    return sum;
}

inline void CheckRead(const CCodecOutcome& outcome, const CDib& dib, const CPictureExtras& extras)
{
    const CSize size = dib.GetSizeInPixels();
    if (!outcome.Succeeded()) {
        // A refusal says why and leaves nothing behind.
        if (DescribeCodecOutcome(outcome).empty() || dib.m_pBits || !extras.alpha.empty() || !extras.exif.empty() ||
            !extras.icc.empty())
            Fail();
        return;
    }
    if (dib.GetPixelForm() != DibPixelForm::Plain24BitBottomUp || size.cx <= 0 || size.cy <= 0)
        Fail();
    const std::uint64_t pixels = static_cast<std::uint64_t>(size.cx) * static_cast<std::uint64_t>(size.cy);
    if (!extras.alpha.empty() && extras.alpha.size() != pixels)
        Fail();
    volatile unsigned sum = SumOfRows(dib);
    (void)sum;
}

// The picture written in both formats, each read back.
inline void CheckWrites(const CDib& dib, const CPictureExtras& extras, int quality)
{
    const CSize size = dib.GetSizeInPixels();
    if (static_cast<std::uint64_t>(size.cx) * static_cast<std::uint64_t>(size.cy) > kMostPixelsWritten)
        return;

    std::vector<std::uint8_t> png;
    if (!EncodePng(dib, extras, png).Succeeded())
        Fail();
    CDibSkin pngDib;
    CPictureExtras pngExtras;
    if (!Decode(PictureFormat::Png, png.data(), png.size(), png.size(), pngDib, pngExtras).Succeeded())
        Fail();
    if (pngDib.GetSizeInPixels() != size || pngExtras.alpha != extras.alpha)
        Fail();
    for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(size.cy); ++y) {
        if (std::memcmp(Plain24BitRowFromTop(dib, y), Plain24BitRowFromTop(pngDib, y), std::size_t{3} * size.cx) != 0)
            Fail();
    }

    // JPEG holds no side longer than 65500 pixels; the writer refuses a
    // longer one, as it should.
    std::vector<std::uint8_t> jpeg;
    const bool bJpegSides = size.cx <= kMostJpegSide && size.cy <= kMostJpegSide;
    if (EncodeJpeg(dib, extras, quality, jpeg).Succeeded() != bJpegSides)
        Fail();
    if (!bJpegSides)
        return;
    CDibSkin jpegDib;
    CPictureExtras jpegExtras;
    if (!Decode(PictureFormat::Jpeg, jpeg.data(), jpeg.size(), jpeg.size(), jpegDib, jpegExtras).Succeeded() ||
        jpegDib.GetSizeInPixels() != size || !jpegExtras.alpha.empty())
        Fail();
    // The metadata goes with the picture where a marker can hold it.
    if (extras.exif.size() <= kMostJpegExifBytes && jpegExtras.exif != extras.exif)
        Fail();
    if (extras.icc.size() <= kMostJpegIccBytes && jpegExtras.icc != extras.icc)
        Fail();
}

#ifdef CORVANE_LIBFUZZER
// The most heap that one input may hold at once, from
// CORVANE_FUZZ_HEAP_LIMIT_MB (no limit where it is unset). libFuzzer's own
// limits see one allocation at a time (-malloc_limit_mb) or the resident
// pages once a second (-rss_limit_mb): libjpeg takes the buffers of a
// 16384 x 16384 progressive file in many small blocks and may refuse it
// within the second, and a block that is never touched costs no page.
// Counted through the sanitizer's allocator, which libpng and libjpeg use
// too.
class CHeapPeak {
public:
    static void Start()
    {
        static const bool bInstalled = [] {
            __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
            return true;
        }();
        (void)bInstalled;
        s_nLive.store(0);
        s_nPeak.store(0);
    }
    // Aborts, naming the peak, when the input held more than the limit.
    static void Check()
    {
        static const std::int64_t nLimit = [] {
            const char* pszLimit = std::getenv("CORVANE_FUZZ_HEAP_LIMIT_MB");
            return pszLimit ? std::int64_t{std::atoi(pszLimit)} << 20 : std::int64_t{0};
        }();
        if (nLimit > 0 && s_nPeak.load() > nLimit) {
            std::fprintf(stderr,
                         "==%d== ERROR: the input held %lld MB of heap at once, more than the %lld MB allowed\n",
                         static_cast<int>(getpid()), static_cast<long long>(s_nPeak.load() >> 20),
                         static_cast<long long>(nLimit >> 20));
            std::abort();
        }
    }

private:
    static void OnMalloc(const volatile void*, std::size_t nBytes)
    {
        const std::int64_t nLive =
            s_nLive.fetch_add(static_cast<std::int64_t>(nBytes)) + static_cast<std::int64_t>(nBytes);
        std::int64_t nPeak = s_nPeak.load();
        while (nLive > nPeak && !s_nPeak.compare_exchange_weak(nPeak, nLive)) {}
    }
    // Blocks from before the input was started count against it when they
    // are freed, which only lowers what it is charged.
    static void OnFree(const volatile void* p)
    {
        if (p)
            s_nLive.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(p))));
    }
    static inline std::atomic<std::int64_t> s_nLive{0};
    static inline std::atomic<std::int64_t> s_nPeak{0};
};
#endif

inline int FuzzOne(PictureFormat format, const std::uint8_t* pData, std::size_t nSize)
{
#ifdef CORVANE_LIBFUZZER
    CHeapPeak::Start();
#endif
    // The quality of the JPEG written, from the input's last byte.
    const int quality = nSize ? 1 + pData[nSize - 1] % 100 : kDefaultJpegQuality;
    // From a file, then from a pipe: the same bytes with no length known.
    for (const std::uint64_t nInputBytes : {std::uint64_t{nSize}, std::uint64_t{0}}) {
        CDibSkin dib;
        CPictureExtras extras;
        const CCodecOutcome outcome = Decode(format, pData, nSize, nInputBytes, dib, extras);
        CheckRead(outcome, dib, extras);
        if (outcome.Succeeded())
            CheckWrites(dib, extras, quality);
    }
#ifdef CORVANE_LIBFUZZER
    CHeapPeak::Check();
#endif
    return 0;
}

}  // namespace fuzzcodec
