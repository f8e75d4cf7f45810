#pragma once
// The one-line progress of a batch on a terminal: files done, megapixels per
// second and the time left, redrawn in place as each file ends. Silent when
// it is not asked to show (standard error is no terminal).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

class CBatchProgress {
public:
    CBatchProgress(std::FILE* pStream, bool bShown, std::size_t nFiles);
    // Called from any thread as a file ends, treated or not.
    void FileDone(std::uint64_t nPixels);
    // A line of its own (a failure as it happens), above the progress,
    // which is drawn again below it; written as it is where none is shown.
    void Say(const std::string& line);
    // Leaves the last line standing, with a line break.
    void Finish();

    // The line for a given state, without the carriage return.
    static std::string Line(std::size_t nDone, std::size_t nFiles, double dMegapixelsPerSecond, double dSecondsLeft);

private:
    void Draw();

    std::FILE* m_pStream;
    bool m_bShown;
    std::size_t m_nFiles;
    std::size_t m_nDone = 0;
    std::uint64_t m_nPixels = 0;
    std::chrono::steady_clock::time_point m_start;
    std::mutex m_mutex;
};
