#pragma once
// The bits of a BMP file written while the effect still works on them: rows
// go to the file as soon as they are final, in the file's order, so that the
// write and the effect take about the time of the longer one, not the sum.

#include "platform/1-core/File.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// Which rows of a bottom-up picture are final, as the effect reports them
// from its threads, and how many of them lie in one piece from the bottom:
// that is how far the file may be written.
class CFinalRows {
public:
    CFinalRows(int height, std::uint64_t stride);

    // Rows [firstRow, endRow), numbered from the top, are final.
    void MarkFinal(int firstRow, int endRow);
    // No more rows will come: the run ended without them.
    void Abandon();
    // Waits until more than nBytes of the bits block, which holds nTotal
    // bytes, are final; returns how many are, or 0 once abandoned. Bytes past
    // the last row belong to no row and are final from the start.
    std::uint64_t WaitBeyond(std::uint64_t nBytes, std::uint64_t nTotal);

    // For tests, set before the rows are shared: called wherever the state
    // above is read or changed, where the lock must be held.
    void SetStateHook(std::function<void()> hook) { m_stateHook = std::move(hook); }
    // For tests: whether any thread holds the lock now. Asked from a thread
    // that does not hold it.
    bool IsLockHeld();

private:
    void StateTouched() const
    {
        if (m_stateHook)
            m_stateHook();
    }

    std::function<void()> m_stateHook;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<bool> m_final;
    int m_nFromBottom = 0;
    std::uint64_t m_nStride;
    bool m_bAbandoned = false;
};

// A file that passes every write on to its target, but the bits block's
// only as far as its rows are final, waiting for the rest. Throws
// CFileException once the rows are abandoned.
class CWriteBehindFile : public CFile {
public:
    CWriteBehindFile(CFile& target, const BYTE* pBits, std::uint64_t nBitsBytes, CFinalRows& rows);
    void Write(const void* lpBuf, UINT nCount) override;

private:
    CFile& m_target;
    const BYTE* m_pBits;
    std::uint64_t m_nBitsBytes;
    CFinalRows& m_rows;
};
