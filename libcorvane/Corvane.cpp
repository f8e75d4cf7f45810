#include "libcorvane/corvane.h"

#include "codecs/SixteenBitChange.h"
#include "dib/Dib.h"
#include "dib/PlainDib.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffect.h"
#include "effect/SkinEffectParameters.h"
#include "effect/SkinEffectRun.h"
#include "platform/1-core/Bitmap.h"
#include "platform/1-core/ProcessorCount.h"
#include "platform/1-core/TaskRunner.h"
#include "tools/ApplyArguments.h"
#include "tools/ApplyFile.h"
#include "tools/FailureText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#ifndef CORVANE_VERSION_STRING
#error "the build names the version"
#endif

namespace {

// The values as the pass takes them; false when one lies outside its range.
bool EffectValuesOf(const corvane_params& params, CSkinEffectParameters& effect)
{
    const double weight = params.center_weight;
    if (!kDetailVariationRange.Contains(params.detail) || !kSmoothnessRange.Contains(params.smoothness) ||
        !(weight >= 0.01 && weight <= 1.0) || params.seed < 1 || params.seed > kLargestRandomStart ||
        params.threads < 0 || params.threads > kMostEffectThreads)
        return false;
    effect.m_nDetailVariation = params.detail;
    effect.m_nSmoothness = params.smoothness;
    // A whole percentage is the very double that corvane-apply and the
    // Controls dialog make of it, so that the three give the same bytes.
    const double percent = std::round(weight * 100.0);
    effect.m_dCenterWeight =
        std::fabs(weight * 100.0 - percent) < 1e-9 ? CenterWeightOfPercent(static_cast<int>(percent)) : weight;
    return true;
}

// The pictures the effect takes, wherever their rows lie: those whose bits
// BMP files can hold again, under 2^31 bytes, judged before any memory is
// asked for.
corvane_status CheckPictureSize(std::uint32_t width, std::uint32_t height)
{
    constexpr std::uint64_t kMostBitsBytes = 0x7FFFFFFF;
    if (width > INT32_MAX || height > INT32_MAX || Get24BitRowStride(width) > kMostBitsBytes / height)
        return CORVANE_ERROR_TOO_LARGE;
    return CORVANE_OK;
}

// A 24-bit picture of its own, bottom-up as the pass wants it.
class CWorkingPicture {
public:
    corvane_status Allocate(std::uint32_t width, std::uint32_t height)
    {
        if (const corvane_status status = CheckPictureSize(width, height); status != CORVANE_OK)
            return status;
        return AllocatePlain24BitDib(m_dib, width, height) ? CORVANE_OK : CORVANE_ERROR_MEMORY;
    }

    // Row y counted from the top: blue, green, red of each pixel.
    BYTE* Row(std::uint32_t y) const { return Plain24BitRowFromTop(m_dib, y); }
    CDib& Dib() { return m_dib; }

private:
    CDibSkin m_dib;
};

// Runs kept from one call to the next for their working memory, so that a
// call on a picture as large as an earlier one finds the pages of its noise
// field and random draws in place rather than faulting fresh ones in (which
// on many threads at once also queues them on the kernel's lock of the
// process's mappings). Only memory is kept: each call starts the random
// source afresh from its seed, so its bytes are those of a fresh run. The
// lock is held only to take or give back a run.
class CRunPool {
public:
    std::unique_ptr<CSkinEffectRun> Take()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_runs.empty()) {
                std::unique_ptr<CSkinEffectRun> run = std::move(m_runs.back());
                m_runs.pop_back();
                m_nHeldBytes -= run->HeldBytes();
                return run;
            }
        }
        return std::unique_ptr<CSkinEffectRun>(new (std::nothrow) CSkinEffectRun());
    }

    // Keeps the run where the pool has room for it, within a few runs and
    // a bound on the memory they hold; otherwise it is freed.
    void Give(std::unique_ptr<CSkinEffectRun> run)
    {
        constexpr std::size_t kMostRuns = 16;
        constexpr std::uint64_t kMostHeldBytes = std::uint64_t{512} << 20;
        const std::uint64_t bytes = run->HeldBytes();
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_runs.size() >= kMostRuns || bytes > kMostHeldBytes - m_nHeldBytes)
            return;
        try {
            m_runs.push_back(std::move(run));
        } catch (const std::bad_alloc&) {
            return;
        }
        m_nHeldBytes += bytes;
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CSkinEffectRun>> m_runs;
    std::uint64_t m_nHeldBytes = 0;
};

CRunPool& Runs()
{
    static CRunPool pool;
    return pool;
}

template <typename Picture>
corvane_status RunEffect(Picture& picture, const CSkinEffectParameters& effect, const corvane_params& params,
                         const CSkinEffectRunControl& control = CSkinEffectRunControl())
{
    // Each call starts where a freshly started program would, from its seed.
    CRandomSourceState random;
    random.nStart = params.seed;
    CSkinEffectRunSettings settings;
    settings.m_nMostThreads = params.threads;
    std::unique_ptr<CSkinEffectRun> run = Runs().Take();
    if (!run)
        return CORVANE_ERROR_MEMORY;
    run->SetSettings(settings);
    const SkinEffectResult result = run->Execute(picture, effect, &random, control);
    Runs().Give(std::move(run));
    switch (result) {
    case SkinEffectResult::Applied:
        return CORVANE_OK;
    case SkinEffectResult::OutOfMemory:
        return CORVANE_ERROR_MEMORY;
    default:
        return CORVANE_ERROR_ARGUMENT;
    }
}

// The checks every buffer call makes before it touches a pixel.
template <typename Sample>
corvane_status CheckBuffers(const Sample* src, std::size_t srcStride, const Sample* dst, std::size_t dstStride,
                            std::uint32_t width, std::uint32_t height, const corvane_params* params,
                            CSkinEffectParameters& effect)
{
    if (!params || !EffectValuesOf(*params, effect))
        return CORVANE_ERROR_ARGUMENT;
    if (width == 0 || height == 0)
        return CORVANE_ERROR_ARGUMENT;
    const std::uint64_t rowBytes = std::uint64_t{3} * sizeof(Sample) * width;
    if (!src || !dst || srcStride < rowBytes || dstStride < rowBytes)
        return CORVANE_ERROR_ARGUMENT;
    if (srcStride % alignof(Sample) != 0 || dstStride % alignof(Sample) != 0)
        return CORVANE_ERROR_ARGUMENT;
    return CORVANE_OK;
}

const BYTE* RowOf(const void* base, std::size_t stride, std::uint32_t y)
{
    return static_cast<const BYTE*>(base) + static_cast<std::size_t>(y) * stride;
}

BYTE* RowOf(void* base, std::size_t stride, std::uint32_t y)
{
    return static_cast<BYTE*>(base) + static_cast<std::size_t>(y) * stride;
}

// One row of RGB pixels as BGR, or back; pOut may be pIn.
void SwapRedAndBlue(const BYTE* pIn, BYTE* pOut, std::uint32_t width)
{
    for (std::uint32_t x = 0; x < width; ++x, pIn += 3, pOut += 3) {
        const BYTE first = pIn[0];
        const BYTE second = pIn[1];
        const BYTE third = pIn[2];
        pOut[0] = third;
        pOut[1] = second;
        pOut[2] = first;
    }
}

// Converting between the caller's rows and the working picture is bound by
// memory (and by the first touch of the working picture's pages), so it
// runs in bands of rows on a few threads: as many as the call may use, at
// most 8, each with 256 rows or more.
int ConversionThreadsOf(const corvane_params& params, std::uint32_t height)
{
    constexpr int kMostConversionThreads = 8;
    constexpr std::uint32_t kLeastBandRows = 256;
    const int allowed = ThreadBudget(params.threads);
    const auto byRows = static_cast<int>(std::min<std::uint32_t>(kMostConversionThreads, height / kLeastBandRows));
    return std::max(1, std::min({allowed, kMostConversionThreads, byRows}));
}

// Calls convert(first, end) over bands of rows that together cover
// [0, height), the first band on this thread. A thread that cannot be
// started leaves its band to this one, so that every row is converted.
template <typename Convert>
void ConvertInBands(std::uint32_t height, int threads, const Convert& convert)
{
    const auto bands = static_cast<std::uint32_t>(threads);
    const auto bandStart = [&](std::size_t band) {
        return static_cast<std::uint32_t>(std::uint64_t{height} * band / bands);
    };
    ForEachOnWorkers(bands, threads - 1, [&](int, std::size_t band) { convert(bandStart(band), bandStart(band + 1)); });
}

// The effect on a buffer of the caller's: its rows turned into a picture of
// the pass's own (toPicture), the pass, and the picture's rows turned back
// into the target (fromPicture). The target is written only once the pass
// has been applied.
template <typename Sample, typename ToPicture, typename FromPicture>
corvane_status ApplyThroughPicture(const Sample* src, std::size_t srcStride, Sample* dst, std::size_t dstStride,
                                   std::uint32_t width, std::uint32_t height, const corvane_params* params,
                                   const ToPicture& toPicture, const FromPicture& fromPicture)
{
    CSkinEffectParameters effect;
    if (const corvane_status status = CheckBuffers(src, srcStride, dst, dstStride, width, height, params, effect);
        status != CORVANE_OK)
        return status;
    CWorkingPicture picture;
    if (const corvane_status status = picture.Allocate(width, height); status != CORVANE_OK)
        return status;
    // Each band reads and writes only its own rows, so src and dst may be
    // one buffer.
    const int threads = ConversionThreadsOf(*params, height);
    ConvertInBands(height, threads, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t y = first; y < end; ++y)
            toPicture(y, picture.Row(y));
    });
    if (const corvane_status status = RunEffect(picture.Dib(), effect, *params); status != CORVANE_OK)
        return status;
    ConvertInBands(height, threads, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t y = first; y < end; ++y)
            fromPicture(y, picture.Row(y));
    });
    return CORVANE_OK;
}

// The effect with the target's own rows as the working rows, so that the
// picture is copied once: fill(y) writes row y of the working rows (3 *
// width bytes: blue, green, red) once the run has everything it needs and
// can no longer fail, the pass shifts them in place, and finish(y) turns a
// row into the caller's form as soon as its bytes are final, while it is
// still in the cache. Nothing is written unless the pass is applied.
template <typename Fill, typename Finish>
corvane_status ApplyInTarget(BYTE* pTop, std::size_t stride, std::uint32_t width, std::uint32_t height,
                             const CSkinEffectParameters& effect, const corvane_params& params, const Fill& fill,
                             const Finish& finish)
{
    if (const corvane_status status = CheckPictureSize(width, height); status != CORVANE_OK)
        return status;
    if (stride > static_cast<std::size_t>(PTRDIFF_MAX))
        return CORVANE_ERROR_ARGUMENT;
    CSkinEffectRows rows;
    rows.m_pTopRow = pTop;
    rows.m_nRowStep = static_cast<std::ptrdiff_t>(stride);
    rows.m_nWidth = static_cast<int>(width);
    rows.m_nHeight = static_cast<int>(height);
    const int threads = ConversionThreadsOf(params, height);
    CSkinEffectRunControl control;
    control.m_beforeFirstChange = [&] {
        ConvertInBands(height, threads, [&](std::uint32_t first, std::uint32_t end) {
            for (std::uint32_t y = first; y < end; ++y)
                fill(y);
        });
        return true;
    };
    control.m_rowsFinal = [&](int first, int end) {
        for (int y = first; y < end; ++y)
            finish(static_cast<std::uint32_t>(y));
    };
    return RunEffect(rows, effect, params, control);
}

// A file name as the tool's job takes it: "-" would mean a standard stream.
std::string FileNameOf(const char* pszName)
{
    const std::string name = pszName;
    return name == "-" ? "./-" : name;
}

void CopyMessage(const std::string& text, char* message, std::size_t size)
{
    if (!message || size == 0)
        return;
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(message, text.data(), length);
    message[length] = '\0';
}

}  // namespace

extern "C" {

void corvane_params_init(corvane_params* params)
{
    if (!params)
        return;
    params->detail = kDefaultDetailVariation;
    params->smoothness = kDefaultSmoothness;
    params->center_weight = CenterWeightOfPercent(kDefaultCenterWeightPercent);
    params->seed = 1;
    params->threads = 0;
}

const char* corvane_strerror(corvane_status status)
{
    switch (status) {
    case CORVANE_OK:
        return "Success";
    case CORVANE_ERROR_ARGUMENT:
        return "A value lies outside its range: detail 1 to 20, smoothness 0 to 9, centre weight 0.01 to 1.0, seed 1 "
               "to 2147483646, threads 0 to 1024; or a buffer is missing or smaller than its picture";
    case CORVANE_ERROR_MEMORY:
        return "There is not enough memory for the skin effect";
    case CORVANE_ERROR_TOO_LARGE:
        return "The picture is too large for the skin effect";
    case CORVANE_ERROR_NOT_FOUND:
        return "The input file does not exist";
    case CORVANE_ERROR_PERMISSION:
        return "The file may not be read or written";
    case CORVANE_ERROR_FILE:
        return "The file could not be read, treated or written";
    }
    return "Unknown status";
}

const char* corvane_version(void) { return CORVANE_VERSION_STRING; }

corvane_status corvane_apply_rgb8(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride,
                                  uint32_t width, uint32_t height, const corvane_params* params)
{
    CSkinEffectParameters effect;
    if (const corvane_status status = CheckBuffers(src, src_stride, dst, dst_stride, width, height, params, effect);
        status != CORVANE_OK)
        return status;
    // The copy into the target swaps red and blue on the way, and each row
    // is swapped back once the pass is done with it. Row by row, pixel by
    // pixel, so src and dst may be one buffer.
    return ApplyInTarget(
        dst, dst_stride, width, height, effect, *params,
        [&](std::uint32_t y) { SwapRedAndBlue(RowOf(src, src_stride, y), RowOf(dst, dst_stride, y), width); },
        [&](std::uint32_t y) {
            BYTE* pRow = RowOf(dst, dst_stride, y);
            SwapRedAndBlue(pRow, pRow, width);
        });
}

corvane_status corvane_apply_rgb16(const uint16_t* src, size_t src_stride, uint16_t* dst, size_t dst_stride,
                                   uint32_t width, uint32_t height, const corvane_params* params)
{
    CSkinEffectParameters effect;
    if (const corvane_status status = CheckBuffers(src, src_stride, dst, dst_stride, width, height, params, effect);
        status != CORVANE_OK)
        return status;
    auto sourceRow = [&](std::uint32_t y) { return reinterpret_cast<const std::uint16_t*>(RowOf(src, src_stride, y)); };
    // Each sample moves by the change of its 8-bit value, scaled up, the
    // source read again for it.
    auto changeRow = [&](std::uint32_t y, const BYTE* pChanged, std::uint16_t* pOut) {
        const std::uint16_t* pIn = sourceRow(y);
        for (std::uint32_t x = 0; x < width; ++x, pIn += 3, pChanged += 3, pOut += 3) {
            for (int channel = 0; channel < 3; ++channel)
                pOut[channel] = SixteenBitAfterChange(pIn[channel], pChanged[2 - channel]);
        }
    };
    auto toEightBit = [&](std::uint32_t y, BYTE* pOut) {
        const std::uint16_t* pIn = sourceRow(y);
        for (std::uint32_t x = 0; x < width; ++x, pIn += 3, pOut += 3) {
            pOut[0] = EightBitOfSixteen(pIn[2]);
            pOut[1] = EightBitOfSixteen(pIn[1]);
            pOut[2] = EightBitOfSixteen(pIn[0]);
        }
    };
    if (src != dst) {
        // The 8-bit rows lie in the first half of the target's own rows.
        // Spread from the row's end back, each pixel's 16-bit samples land
        // on 8-bit samples already read: pixel x's go to bytes 6x to 6x + 5,
        // at or beyond its own 8-bit bytes 3x to 3x + 2, which are read
        // first, and the rest lie beyond them.
        return ApplyInTarget(
            reinterpret_cast<BYTE*>(dst), dst_stride, width, height, effect, *params,
            [&](std::uint32_t y) { toEightBit(y, RowOf(dst, dst_stride, y)); },
            [&](std::uint32_t y) {
                const BYTE* pRow = RowOf(dst, dst_stride, y);
                const std::uint16_t* pIn = sourceRow(y);
                auto* pOut = reinterpret_cast<std::uint16_t*>(RowOf(dst, dst_stride, y));
                for (std::uint32_t x = width; x-- > 0;) {
                    const BYTE blue = pRow[3 * x];
                    const BYTE green = pRow[3 * x + 1];
                    const BYTE red = pRow[3 * x + 2];
                    pOut[3 * x] = SixteenBitAfterChange(pIn[3 * x], red);
                    pOut[3 * x + 1] = SixteenBitAfterChange(pIn[3 * x + 1], green);
                    pOut[3 * x + 2] = SixteenBitAfterChange(pIn[3 * x + 2], blue);
                }
            });
    }
    // In place the source is needed until each row is changed, so the 8-bit
    // rows have a picture of their own.
    return ApplyThroughPicture(src, src_stride, dst, dst_stride, width, height, params, toEightBit,
                               [&](std::uint32_t y, const BYTE* pChanged) {
                                   changeRow(y, pChanged, reinterpret_cast<std::uint16_t*>(RowOf(dst, dst_stride, y)));
                               });
}

corvane_status corvane_apply_file(const char* input, const char* output, const corvane_params* params, char* message,
                                  size_t message_size)
{
    CApplyOptions options;
    if (!input || !output || !*input || !*output || !params || !EffectValuesOf(*params, options.effect))
        return CORVANE_ERROR_ARGUMENT;
    options.nSeed = params->seed;
    options.nThreads = params->threads;
    CFileJob job;
    job.strInput = FileNameOf(input);
    job.strOutput = FileNameOf(output);
    job.nThreads = params->threads;
    const std::optional<PictureFormat> format = OutputFormatOfName(job.strOutput);
    if (!format) {
        CopyMessage("cannot write '" + job.strOutput + "': its extension names no format that can be written", message,
                    message_size);
        return CORVANE_ERROR_ARGUMENT;
    }
    job.eOutputFormat = *format;

    // A missing or forbidden input is told apart, so that a caller can say
    // what any program says of such a file.
    struct stat status {};
    if (::stat(job.strInput.c_str(), &status) != 0 || ::access(job.strInput.c_str(), R_OK) != 0) {
        const int error = errno;
        CopyMessage("cannot read '" + job.strInput + "': " + std::strerror(error), message, message_size);
        if (error == ENOENT || error == ENOTDIR)
            return CORVANE_ERROR_NOT_FOUND;
        return error == EACCES || error == EPERM ? CORVANE_ERROR_PERMISSION : CORVANE_ERROR_FILE;
    }
    try {
        const CFileOutcome outcome = TreatFile(options, job);
        if (outcome.Succeeded())
            return CORVANE_OK;
        CopyMessage(DescribeFileFailure(job, outcome), message, message_size);
        return CORVANE_ERROR_FILE;
    } catch (const std::bad_alloc&) {
        CopyMessage("cannot treat '" + job.strInput + "': there is not enough memory", message, message_size);
        return CORVANE_ERROR_MEMORY;
    }
}
}
