#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// Internal to the platform layer: the file that the framework's save writes.
// It is a temporary file beside the target, renamed over the target by
// Commit only when every write succeeded, so that a failed save leaves the
// old file as it was.

#include "platform/core/File.h"

#include <memory>

class QSaveFile;

class CSaveFile : public CFile {
public:
    CSaveFile();
    ~CSaveFile() override;

    // Opens the temporary file for the target; modeCreate | modeWrite is
    // implied. Fills pError and returns FALSE when it cannot.
    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    UINT Read(void* lpBuf, UINT nCount) override;
    // Throws CFileException like CFile::Write. A failure is remembered even
    // when the caller catches the exception, so that Commit refuses.
    void Write(const void* lpBuf, UINT nCount) override;
    void Flush() override;
    // Without Commit, closing throws the temporary file away.
    void Close() override;

    // Renames the temporary file over the target. FALSE, with the target
    // untouched and the temporary file removed, when any write failed or the
    // last flush or the rename fails; pError then holds the cause.
    BOOL Commit(CFileException* pError = nullptr);

private:
    void Fail(int osError);

    std::unique_ptr<QSaveFile> m_pSaveFile;
    int m_nFirstError = 0;
};
