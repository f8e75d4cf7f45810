#pragma once
// A file written as a whole or not at all. The bytes go to a temporary file
// in the target's folder, which takes the target's place only in Commit, once
// every write has succeeded; a failed or abandoned write leaves an existing
// target as it was and no temporary file behind.
//
// What the target name stands for decides how it is written:
// - a regular file, or a name that does not exist yet, is replaced (created)
//   through the temporary file; a file that may not be written fails with
//   EACCES, whatever its folder allows;
// - a symbolic link is written through: the file it points to is replaced,
//   the link stays as it is; a link to a folder fails like the folder;
// - a folder fails with EISDIR;
// - a FIFO, a device or a socket is written in place, never replaced by a
//   regular file (a socket cannot be opened and fails with ENXIO); with
//   SetSpecialFilesRefused it is refused instead (notRegularFile), before
//   anything is opened for writing.
//
// The temporary file is unnamed (O_TMPFILE) where the file system allows it,
// so that not even SIGKILL can leave it behind; elsewhere it is a hidden file
// beside the target, which SIGTERM, SIGINT and SIGHUP remove before the
// process ends with the usual status of that signal.

#include "platform/1-core/File.h"

#include <cstdint>
#include <string>

struct stat;

class CAtomicFile : public CFile {
public:
    enum TemporaryKind {
        // O_TMPFILE where the file system takes it, otherwise a named file.
        temporaryUnnamedWherePossible,
        // Always a named file, as on a file system without O_TMPFILE.
        temporaryNamed,
    };

    CAtomicFile() = default;
    ~CAtomicFile() override;

    // Prepares the writing of lpszFileName as described above; nOpenFlags is
    // ignored (the file is always created for writing). Fills pError and
    // returns FALSE when it cannot; the target is then untouched.
    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    // Writes in place to a descriptor that the caller keeps open, such as
    // standard output; lpszName only names it. Neither Commit nor Close
    // closes it.
    bool OpenDescriptor(int hFile, LPCTSTR lpszName);

    // Always throws: the file is open for writing only.
    UINT Read(void* lpBuf, UINT nCount) override;
    // Throws CFileException like CFile::Write. A failure is remembered even
    // when the caller catches the exception, so that Commit refuses.
    void Write(const void* lpBuf, UINT nCount) override;
    // Appends nCount bytes of the open file hSource, from nSourceOffset on,
    // without moving hSource's own offset. The kernel copies them itself
    // (copy_file_range) where both files allow it, which spares reading them
    // into memory; elsewhere, as to a FIFO, they go through a buffer.
    // Returns the bytes copied, fewer than nCount where hSource ends first
    // or where reading it through the buffer fails, whose errno then goes
    // into nSourceError (0 otherwise); throws CFileException like Write. The
    // kernel's own copy does not say which side failed: its failures count
    // as the write's.
    std::uint64_t WriteFromFile(int hSource, std::uint64_t nSourceOffset, std::uint64_t nCount, int& nSourceError);
    // Nothing is buffered; the data reaches the disk in Commit where needed.
    void Flush() override;
    // Without Commit, closing throws the temporary file away.
    void Close() override;

    // Puts the temporary file in the target's place. When it replaces an
    // existing file the new data is flushed to the disk first, so that a
    // power cut leaves the old file or the new one, never an empty one; the
    // replaced file's permissions are kept. A new file gets 0666 less the
    // umask and needs no flush. False, with an existing target untouched and
    // the temporary file removed, when any write failed or the flush or the
    // rename fails; pError then holds the cause.
    bool Commit(CFileException* pError = nullptr);

    // Chosen before Open; tests use it to take the named path.
    void SetTemporaryKind(TemporaryKind kind) { m_nTemporaryKind = kind; }
    // Chosen before Open. A program that saves documents refuses a FIFO, a
    // socket or a device: opening a FIFO waits for a reader, and the bytes
    // would not be a file that the document could be opened from again.
    void SetSpecialFilesRefused(bool bRefused) { m_bRefuseSpecialFiles = bRefused; }
    // True when Open found a regular file that Commit will replace: only
    // then does a failure leave "the file" unchanged.
    bool ReplacesExistingFile() const { return m_bTargetExisted; }
    // True when the bytes go straight to the target (FIFO, device, socket or
    // a descriptor), so that a failure may leave part of them there.
    bool WritesInPlace() const { return m_nState == stateInPlace || m_nState == stateDescriptor; }
    // The errno value of the first failed write, 0 when none failed.
    int GetFirstError() const { return m_nFirstError; }

private:
    enum State { stateClosed, stateUnnamed, stateNamed, stateInPlace, stateDescriptor };

    // One for each kind of target that Open tells apart.
    bool OpenNew(LPCTSTR lpszFileName, CFileException* pError);
    bool OpenThroughDanglingLink(LPCTSTR lpszFileName, CFileException* pError);
    bool OpenSpecialInPlace(int hPath, LPCTSTR lpszFileName, CFileException* pError);
    bool OpenReplacing(int hPath, const struct stat& existing, LPCTSTR lpszFileName, CFileException* pError);
    bool OpenTemporary(CFileException* pError);
    bool LinkUnnamed(int& osError);
    bool RenameOverTarget(int& osError);
    void Discard();

    TemporaryKind m_nTemporaryKind = temporaryUnnamedWherePossible;
    bool m_bRefuseSpecialFiles = false;
    State m_nState = stateClosed;
    bool m_bTargetExisted = false;
    // A dangling link's target, created empty by Open so that the kernel
    // decided whether the link may be followed; removed again on failure.
    bool m_bCreatedPlaceholder = false;
    unsigned m_nExistingMode = 0;
    unsigned m_nExistingOwner = 0;
    unsigned m_nExistingGroup = 0;
    int m_nFirstError = 0;
    std::string m_strTarget;
    std::string m_strTemporary;
};
