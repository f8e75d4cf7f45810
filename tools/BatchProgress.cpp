/*
 * Keeps the counts of a batch and turns them into one redrawn line. Calls from the workers change
 * the counts and write to the stream under one mutex, so that messages and progress never mix; the
 * text itself comes from a static function that touches no shared state.
 */
#include "tools/BatchProgress.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kBarWidth = 24;

// Rounds up to whole seconds, with negative values taken as 0: 59.2 gives 1:00, and 3725 gives
// 1:02:05.
std::string DurationText(double seconds)
{
    const auto whole = static_cast<long long>(std::ceil(std::max(0.0, seconds)));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof(text), "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof(text), "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace

CBatchProgress::CBatchProgress(std::FILE* pStream, bool bShown, std::size_t nFiles)
    : m_pStream(pStream), m_bShown(bShown), m_nFiles(nFiles), m_start(std::chrono::steady_clock::now())
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Draw();
}

std::string CBatchProgress::Line(std::size_t nDone, std::size_t nFiles, double dMegapixelsPerSecond,
                                 double dSecondsLeft)
{
    // Whole-number division rounds down, so the bar is full only when nDone reaches nFiles: 99 of
    // 100 fill 23 places of 24. No files at all give a full bar instead of a division by zero.
    const std::size_t filled = nFiles == 0 ? kBarWidth : nDone * kBarWidth / nFiles;
    char bar[kBarWidth + 1];
    for (std::size_t i = 0; i < kBarWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    char line[160];
    if (nDone == 0)
        std::snprintf(line, sizeof(line), "[%s] %zu/%zu files, - MP/s, time left unknown", bar, nDone, nFiles);
    else
        std::snprintf(line, sizeof(line), "[%s] %zu/%zu files, %.1f MP/s, %s left", bar, nDone, nFiles,
                      dMegapixelsPerSecond, DurationText(dSecondsLeft).c_str());
    return line;
}

void CBatchProgress::FileDone(std::uint64_t nPixels)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nDone;
    m_nPixels += nPixels;
    Draw();
}

void CBatchProgress::Say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The progress line is erased first, so that the message does not end
    // with what was left of it.
    if (m_bShown)
        std::fputs("\r\033[K", m_pStream);
    std::fputs(line.c_str(), m_pStream);
    std::fputc('\n', m_pStream);
    std::fflush(m_pStream);
    Draw();
}

void CBatchProgress::Finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bShown) {
        std::fputc('\n', m_pStream);
        std::fflush(m_pStream);
    }
}

// The caller must hold m_mutex. It is not recursive, so locking it here as well would block the
// thread.
void CBatchProgress::Draw()
{
    if (!m_bShown)
        return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    const double rate = elapsed > 0 ? static_cast<double>(m_nPixels) / 1e6 / elapsed : 0.0;
    // The mean time per finished file, times the files left: 2 of 10 done after 30 seconds gives
    // 15 * 8 = 120 seconds. The subtraction is unsigned, so FileDone may be called no more than
    // once per file.
    const double left =
        m_nDone == 0 ? 0.0 : elapsed / static_cast<double>(m_nDone) * static_cast<double>(m_nFiles - m_nDone);
    // The carriage return and the erase to the end of the line redraw it in
    // place.
    std::fprintf(m_pStream, "\r%s\033[K", Line(m_nDone, m_nFiles, rate, left).c_str());
    std::fflush(m_pStream);
}
