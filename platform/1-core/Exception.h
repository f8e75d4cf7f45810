#pragma once
// Framework exceptions are heap objects, thrown and caught by pointer and
// released with Delete by whoever handles them.

#include "platform/1-core/Object.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    CException() = default;
    void Delete() { delete this; }
};

class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
};

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
        // Not one of the framework's causes: the name is a FIFO, a socket or
        // a device where only a regular file will do. No errno says so.
        notRegularFile = 15,
    };

    explicit CFileException(int cause = none, LONG lOsError = -1) : m_cause(cause), m_lOsError(lOsError) {}

    // Maps an errno value to the cause that the program reports.
    static int OsErrorToCause(int osError);
    // Stores an errno value together with the cause it maps to.
    void SetOsError(int osError);

    int m_cause;
    LONG m_lOsError;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1);
// The file exception of a failed system call, from its errno value.
[[noreturn]] void AfxThrowOsFileException(int osError);
// Fills pError from an errno value when the caller passed one; the way every
// Open without exceptions hands back its cause.
void AfxFillFileException(CFileException* pError, int osError);
// Fills pError with notRegularFile, which has no errno value.
void AfxFillNotRegularFileException(CFileException* pError);
