// The skin effect on a 6000 x 4000 photograph-like picture at smoothness 0,
// 2 and 9, on one thread and on all of them, each time also given as a
// multiple of a memcpy of the same 72 MB of bits measured in the same run.

#include "dib/Dib.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffect.h"
#include "effect/SkinEffectCorner.h"
#include "effect/SkinEffectRun.h"
#include "platform/1-core/ProcessorCount.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// A row is 6000 * 3 = 18000 bytes, already a multiple of four, so 4000 rows make the 72,000,000
// bytes that are copied and treated.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

using Clock = std::chrono::steady_clock;

// Broad shading, a few soft shapes and fine grain, in skin-like colours: the
// luminance spreads across the detail table the way a portrait's does.
CDibSkin* MakePhotograph()
{
    auto* dib = new CDibSkin;
    const auto stride = static_cast<DWORD>(Get24BitRowStride(kWidth));
    // Cleared memory leaves the fields not set below at zero, among them the compression, where
    // zero means plain RGB.
    auto* header = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER)));
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = kWidth;
    header->biHeight = kHeight;
    header->biPlanes = 1;
    header->biBitCount = 24;
    dib->m_pInfoHeader = header;
    // A 24-bit picture has no colour table. The pointer only marks the end of the header, with no
    // memory behind it, and m_dwHeaderBytes accordingly counts the header alone.
    dib->m_pColorTable = reinterpret_cast<RGBQUAD*>(header + 1);
    dib->m_dwHeaderBytes = sizeof(BITMAPINFOHEADER);
    dib->m_dwImageBytes = stride * kHeight;
    dib->m_pBits = static_cast<BYTE*>(std::malloc(dib->m_dwImageBytes));
    // A fixed seed makes the same picture in every run of the program, so that figures can be
    // compared between runs.
    std::uint32_t grain = 12345;
    for (int y = 0; y < kHeight; ++y) {
        BYTE* row = dib->m_pBits + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < kWidth; ++x) {
            // The shade lies between 0.55 - 0.35 - 0.15 = 0.05 and 0.55 + 0.35 + 0.15 = 1.05.
            const double shade =
                0.55 + 0.35 * std::sin(x / 700.0) * std::cos(y / 900.0) + 0.15 * std::sin((x + 2 * y) / 150.0);
            // A linear congruential generator that relies on unsigned wrap at 32 bits. The top
            // four bits are used because the low bits of such a generator repeat after short
            // periods; they give 0 to 15, hence noise from -8 to 7.
            grain = grain * 1664525u + 1013904223u;
            const double noise = static_cast<int>(grain >> 28) - 8;
            // The clamp is needed at both ends: 245 * 1.05 + 7 is above 255 and 150 * 0.05 - 8 is
            // below 0, and converting such a value to a byte would be undefined. One noise value
            // serves all three channels, so the grain is grey.
            auto channel = [&](double base) { return static_cast<BYTE>(std::clamp(base * shade + noise, 0.0, 255.0)); };
            row[3 * x] = channel(150);
            row[3 * x + 1] = channel(190);
            row[3 * x + 2] = channel(245);
        }
    }
    return dib;
}

// The results that the benchmarks leave for the table main prints at the end. A memcpySeconds of 0
// means that the copy has not been measured, and both places that divide by it test for that. The
// map also holds the copy itself, under "memcpy".
struct Figures {
    double memcpySeconds = 0;
    double firstRunSeconds = 0;
    std::map<std::string, double> best;
};

Figures& TheFigures()
{
    static Figures figures;
    return figures;
}

// One picture is shared by all the benchmarks and kept until the process ends. BM_SkinEffect
// changes its bits in place, so whoever needs the untreated picture must restore it from
// PristineBits.
CDibSkin& Photograph()
{
    static CDibSkin* dib = MakePhotograph();
    return *dib;
}

// The copy is taken at the first call and never renewed, so that call must come before any pass
// has touched the picture; main sees to it.
const std::vector<BYTE>& PristineBits()
{
    static const std::vector<BYTE> bits(Photograph().m_pBits, Photograph().m_pBits + Photograph().m_dwImageBytes);
    return bits;
}

// Keeps the shortest time for each name. emplace leaves an existing entry alone, so after 9.0 ms a
// run of 8.5 ms replaces it and one of 9.4 ms does not. The library may call a benchmark function
// several times while it settles the number of iterations, and all those calls count here.
void Record(const std::string& name, double seconds)
{
    auto [it, inserted] = TheFigures().best.emplace(name, seconds);
    if (!inserted)
        it->second = std::min(it->second, seconds);
}

void BM_Memcpy(benchmark::State& state)
{
    const std::vector<BYTE>& source = PristineBits();
    // Filling the target writes to all of its memory before the clock starts, so the copy is not
    // charged for the first touch of its pages.
    std::vector<BYTE> target(source.size(), 1);
    for (auto _ : state) {
        const auto start = Clock::now();
        std::memcpy(target.data(), source.data(), source.size());
        // Makes the compiler treat the copied bytes as read, so that it cannot drop the copy.
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        Record("memcpy", seconds);
    }
    TheFigures().memcpySeconds = TheFigures().best["memcpy"];
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// The text ends the name under which a time is recorded, so it must differ between kernels;
// otherwise their best times would merge into one entry.
const char* KernelName(SkinEffectKernel kernel)
{
    switch (kernel) {
    case SkinEffectKernel::Scalar:
        return ", scalar";
    case SkinEffectKernel::Sse2:
        return ", SSE2";
    case SkinEffectKernel::Avx2:
        return ", AVX2";
    default:
        return ", automatic";
    }
}

// Treats the whole picture once per iteration. The three ranges are smoothness, threads and
// kernel, in the order in which SkinEffectArguments passes them.
void BM_SkinEffect(benchmark::State& state)
{
    const int smoothness = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const auto kernel = static_cast<SkinEffectKernel>(state.range(2));
    if (!IsSkinEffectKernelAvailable(kernel)) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    CSkinEffectRunSettings settings{threads, kernel};
    // A run of its own each time, as the window program's Apply takes one.
    settings.m_bFieldInGlobalMemory = true;
    CDibSkin& dib = Photograph();
    const std::vector<BYTE>& pristine = PristineBits();
    const std::string name = "smoothness " + std::to_string(smoothness) + ", " +
                             (threads == 1 ? std::string("1 thread") : std::to_string(threads) + " threads") +
                             KernelName(kernel);
    for (auto _ : state) {
        // The pass works in place, so without this copy each iteration would treat the result of
        // the one before. It stands ahead of the clock and is not counted.
        std::memcpy(dib.m_pBits, pristine.data(), pristine.size());
        const auto start = Clock::now();
        // The run is built after the clock has started, so its own setting up is part of the
        // measured time.
        CSkinEffectRun run(settings);
        const SkinEffectResult result = run.Execute(dib, CSkinEffectParameters{5, smoothness, 0.4});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (result != SkinEffectResult::Applied) {
            state.SkipWithError("the pass refused the picture");
            return;
        }
        state.SetIterationTime(seconds);
        Record(name, seconds);
    }
    // The multiple exists only if BM_Memcpy has already run, which a filter on the command line
    // can prevent. It uses the best time under this name, not the mean that the library reports.
    if (TheFigures().memcpySeconds > 0)
        state.counters["x_memcpy"] = TheFigures().best[name] / TheFigures().memcpySeconds;
}

// Registers 3 kernels x 2 thread counts x 3 smoothness values, 18 sets in all. With a single
// usable processor both thread counts are 1 and the sets repeat. Kernels that the processor lacks
// are registered too, and BM_SkinEffect reports them as skipped.
void SkinEffectArguments(benchmark::internal::Benchmark* benchmark)
{
    const int all = CountUsableProcessors();
    for (SkinEffectKernel kernel : {SkinEffectKernel::Scalar, SkinEffectKernel::Sse2, SkinEffectKernel::Avx2})
        for (int threads : {1, all})
            for (int smoothness : {0, 2, 9})
                benchmark->Args({smoothness, threads, static_cast<int>(kernel)});
}

// A preview frame: the top-left corner that a window shows, from draws
// made once, as the Controls dialog makes them when it opens. Its cost is
// that of the corner, whatever the picture's size.
void BM_SkinEffectCorner(benchmark::State& state)
{
    const CSize corner(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const CSkinEffectParameters params{5, static_cast<int>(state.range(2)), 0.4};
    // The draws are set up for the full picture's size, although the frame made from them is only
    // the corner.
    CSkinEffectCornerDraws draws(kWidth, kHeight, CRandomSourceState());
    CDibSkin frame;
    const auto stride = static_cast<DWORD>(Get24BitRowStride(corner.cx));
    auto* header = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER)));
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = corner.cx;
    header->biHeight = corner.cy;
    header->biPlanes = 1;
    header->biBitCount = 24;
    frame.m_pInfoHeader = header;
    frame.m_pColorTable = reinterpret_cast<RGBQUAD*>(header + 1);
    frame.m_dwHeaderBytes = sizeof(BITMAPINFOHEADER);
    frame.m_dwImageBytes = stride * static_cast<DWORD>(corner.cy);
    frame.m_pBits = static_cast<BYTE*>(std::malloc(frame.m_dwImageBytes));
    // Called ahead of the loop, so these draws stay outside the measured time; a corner 600 rows
    // high asks for 609 rows.
    draws.DrawRows(corner.cy + 9);
    for (auto _ : state) {
        if (ApplySkinEffectToCorner(Photograph(), params, draws, frame) != SkinEffectResult::Applied)
            state.SkipWithError("the corner was not made");
    }
}

}  // namespace

// The corner benchmark is registered first and so runs before BM_SkinEffect, which leaves the
// shared picture treated. It needs no manual timing, since its loop holds nothing but the frame.
BENCHMARK(BM_SkinEffectCorner)
    ->ArgNames({"width", "height", "smoothness"})
    ->Args({800, 600, 2})
    ->Args({800, 600, 9})
    ->Args({1920, 1080, 2})
    ->Args({1920, 1080, 9})
    ->Unit(benchmark::kMillisecond);
// Registered ahead of BM_SkinEffect, which needs the copy's time for its x_memcpy counter. Manual
// timing makes the library use the seconds that the function itself reports.
BENCHMARK(BM_Memcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SkinEffect)
    ->Apply(SkinEffectArguments)
    ->ArgNames({"smoothness", "threads", "kernel"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Both are called here for their effect: the picture is built and its untreated bits are saved
    // before the first pass can change them, and neither cost falls into the first run's time.
    Photograph();
    PristineBits();

    // The first run in the process, on every core with the automatic choice
    // of instructions, as the window program's first Apply makes it: no
    // thread, working memory or deviate has been had before.
    const auto start = Clock::now();
    ApplySkinEffectToDib(Photograph(), CSkinEffectParameters{});
    TheFigures().firstRunSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The first run has treated the picture, so the bits are put back before the benchmarks start.
    std::memcpy(Photograph().m_pBits, PristineBits().data(), PristineBits().size());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Figures& figures = TheFigures();
    // Without a measured copy there is nothing to divide by, so the table is left out; that is no
    // failure.
    if (figures.memcpySeconds <= 0)
        return 0;
    std::printf("\nBest times as multiples of a memcpy of the %u bytes of bits (%.2f ms), %d usable processors:\n",
                Photograph().m_dwImageBytes, figures.memcpySeconds * 1e3, CountUsableProcessors());
    std::printf("  %-40s %8.2f ms  %6.2f x memcpy\n", "first run in the process, smoothness 2",
                figures.firstRunSeconds * 1e3, figures.firstRunSeconds / figures.memcpySeconds);
    // The map lists the entries in the order of their names, not in the order they ran. The copy
    // is passed over because it is the unit: a pass of 40 ms against a copy of 8 ms shows as 5.00.
    for (const auto& [name, seconds] : figures.best) {
        if (name != "memcpy")
            std::printf("  %-40s %8.2f ms  %6.2f x memcpy\n", name.c_str(), seconds * 1e3,
                        seconds / figures.memcpySeconds);
    }
    return 0;
}
