#pragma once
// The bits of a BMP file read on a thread of their own while the effect
// already works on the rows that have arrived: the rows of a bottom-up file
// come from the bottom of the picture up, the order in which the effect can
// be told to take its bands, so that reading and the effect take about the
// time of the longer one, not the sum.

#include "dib/BmpFile.h"
#include "dib/Dib.h"
#include "platform/1-core/File.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CBitsReadAlongside {
public:
    // dib holds the headers that ReadBmpHeaders read from file, whose
    // outcome is headers, and a lent bits block (HoldsLentBits), which stays
    // in place while the bits arrive.
    CBitsReadAlongside(CDib& dib, CFile& file, const CDibReadOutcome& headers);
    // Waits for the reading thread.
    ~CBitsReadAlongside();
    CBitsReadAlongside(const CBitsReadAlongside&) = delete;
    CBitsReadAlongside& operator=(const CBitsReadAlongside&) = delete;

    // False where no thread could be had; nothing has been read then.
    bool Start();
    // Waits until the rows [firstRow, endRow), numbered from the top, hold
    // their bytes; false once the read has failed without them.
    bool WaitForRows(int firstRow, int endRow);
    // Waits until the read has ended and returns its outcome, on any thread.
    CDibReadOutcome WaitForEnd();

private:
    void Arrived(std::uint64_t nBytes);

    CDib& m_dib;
    CFile& m_file;
    const CDibReadOutcome m_headers;
    const std::uint64_t m_nStride;
    const int m_nHeight;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_nArrived = 0;
    bool m_bEnded = false;
    CDibReadOutcome m_outcome;
    std::thread m_thread;
};
