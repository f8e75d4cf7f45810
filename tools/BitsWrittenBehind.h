#pragma once
// A BMP output written on a thread of its own while the last run works on
// the picture, each row as soon as the run has made it final. The run must
// leave the headers alone, and rows that are final.

#include "tools/WriteBehind.h"

#include "dib/BmpFile.h"
#include "dib/Dib.h"
#include "platform/1-core/File.h"
#include "platform/1-core/TaskRunner.h"

class CBitsWrittenBehind {
public:
    CBitsWrittenBehind(CDibSkin& dib, CFile& file);
    ~CBitsWrittenBehind() { Finish(false); }
    CBitsWrittenBehind(const CBitsWrittenBehind&) = delete;
    CBitsWrittenBehind& operator=(const CBitsWrittenBehind&) = delete;

    // False where no thread could be had; the output is then written after
    // the run, as it always was.
    bool Start();
    CFinalRows& Rows() { return m_rows; }
    // Waits for the writing thread, which writes no more once the run has
    // not been applied.
    void Finish(bool bApplied);
    const CDibWriteOutcome& Outcome() const { return m_outcome; }

private:
    CDibSkin& m_dib;
    CFinalRows m_rows;
    CWriteBehindFile m_file;
    // Until the thread has written, nothing has been.
    CDibWriteOutcome m_outcome{CDibWriteOutcome::fileError};
    // Last, so that it is waited for before what it writes from goes.
    CBackgroundTask m_writer;
};
