#include "platform/1-core/Exception.h"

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
    // The file size limit (EFBIG) leaves no room for the file just as a
    // full disk or a used-up quota does, and the user's remedy is the same:
    // save somewhere with room. Callers that must tell them apart read
    // m_lOsError.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    default:
        return genericException;
    }
}

void CFileException::SetOsError(int osError)
{
    m_cause = OsErrorToCause(osError);
    m_lOsError = osError;
}

void AfxThrowMemoryException() { throw new CMemoryException; }

void AfxThrowFileException(int cause, LONG lOsError) { throw new CFileException(cause, lOsError); }

void AfxThrowOsFileException(int osError)
{
    throw new CFileException(CFileException::OsErrorToCause(osError), osError);
}

void AfxFillFileException(CFileException* pError, int osError)
{
    if (pError)
        pError->SetOsError(osError);
}

void AfxFillNotRegularFileException(CFileException* pError)
{
    if (pError) {
        pError->m_cause = CFileException::notRegularFile;
        pError->m_lOsError = -1;
    }
}
