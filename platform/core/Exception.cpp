#include "platform/core/Exception.h"

#include <cerrno>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)

int CFileException::OsErrorToCause(int osError)
{
    switch (osError) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case ESPIPE:
        return badSeek;
    case EIO:
        return hardIO;
    case ENOSPC:
    case EDQUOT:
        return diskFull;
    // EFBIG is a limit on one file (the process's file size limit or the
    // file system's largest file), not a full disk, so it is an ordinary
    // write error.
    default:
        return genericException;
    }
}

void CFileException::SetOsError(int osError)
{
    m_cause = OsErrorToCause(osError);
    m_lOsError = osError;
}

void AfxThrowMemoryException()
{
    throw new CMemoryException;
}

void AfxThrowFileException(int cause, LONG lOsError)
{
    throw new CFileException(cause, lOsError);
}

void AfxThrowOsFileException(int osError)
{
    throw new CFileException(CFileException::OsErrorToCause(osError), osError);
}

void AfxFillFileException(CFileException* pError, int osError)
{
    if (pError)
        pError->SetOsError(osError);
}
