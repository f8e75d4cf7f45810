#include "platform/docview/private/SaveFile.h"

#include <QSaveFile>

#include <cerrno>

CSaveFile::CSaveFile() = default;

CSaveFile::~CSaveFile()
{
    // The base class would close a descriptor; this file has none of its own.
    m_hFile = -1;
    if (m_pSaveFile)
        m_pSaveFile->cancelWriting();
}

BOOL CSaveFile::Open(LPCTSTR lpszFileName, UINT, CFileException* pError)
{
    Close();
    m_nFirstError = 0;
    m_pSaveFile = std::make_unique<QSaveFile>(QString::fromUtf8(lpszFileName ? lpszFileName : ""));
    // Unbuffered, every write reaches the temporary file at once and reports
    // its own error: Qt 6.4's commit could otherwise overlook a failed final
    // flush of buffered bytes and rename a truncated file over the target.
    errno = 0;
    if (!lpszFileName || !*lpszFileName || !m_pSaveFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        int osError = errno ? errno : EACCES;
        if (!lpszFileName || !*lpszFileName)
            osError = ENOENT;
        m_pSaveFile.reset();
        if (pError) {
            pError->m_cause = CFileException::OsErrorToCause(osError);
            pError->m_lOsError = osError;
        }
        return FALSE;
    }
    // The descriptor only answers IsOpen; every write goes through Qt.
    m_hFile = m_pSaveFile->handle();
    m_strFileName = lpszFileName;
    return TRUE;
}

UINT CSaveFile::Read(void*, UINT)
{
    AfxThrowFileException(CFileException::accessDenied, EBADF);
}

void CSaveFile::Fail(int osError)
{
    if (!m_nFirstError)
        m_nFirstError = osError ? osError : EIO;
    AfxThrowFileException(CFileException::OsErrorToCause(m_nFirstError), m_nFirstError);
}

void CSaveFile::Write(const void* lpBuf, UINT nCount)
{
    if (!m_pSaveFile)
        AfxThrowFileException(CFileException::invalidFile, EBADF);
    if (m_nFirstError)
        Fail(m_nFirstError);
    const auto* pBytes = static_cast<const char*>(lpBuf);
    qint64 nDone = 0;
    while (nDone < nCount) {
        errno = 0;
        qint64 nWritten = m_pSaveFile->write(pBytes + nDone, static_cast<qint64>(nCount) - nDone);
        if (nWritten <= 0)
            Fail(errno ? errno : ENOSPC);
        nDone += nWritten;
    }
}

void CSaveFile::Flush()
{
    if (!m_pSaveFile)
        return;
    errno = 0;
    if (!m_pSaveFile->flush())
        Fail(errno);
}

void CSaveFile::Close()
{
    if (m_pSaveFile) {
        m_pSaveFile->cancelWriting();
        m_pSaveFile.reset();
    }
    m_hFile = -1;
    m_strFileName.Empty();
}

BOOL CSaveFile::Commit(CFileException* pError)
{
    if (!m_pSaveFile) {
        if (pError) {
            pError->m_cause = CFileException::invalidFile;
            pError->m_lOsError = EBADF;
        }
        return FALSE;
    }
    errno = 0;
    if (!m_nFirstError && !m_pSaveFile->flush())
        m_nFirstError = errno ? errno : EIO;
    if (m_nFirstError)
        m_pSaveFile->cancelWriting();
    errno = 0;
    bool bCommitted = m_pSaveFile->commit();
    int osError = m_nFirstError ? m_nFirstError : (errno ? errno : EIO);
    m_pSaveFile.reset();
    m_hFile = -1;
    m_strFileName.Empty();
    if (bCommitted && !m_nFirstError)
        return TRUE;
    if (pError) {
        pError->m_cause = CFileException::OsErrorToCause(osError);
        pError->m_lOsError = osError;
    }
    return FALSE;
}
