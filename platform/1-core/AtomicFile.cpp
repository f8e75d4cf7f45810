#include "platform/1-core/AtomicFile.h"

#include "platform/1-core/KernelCopy.h"
#include "platform/1-core/TemporaryRegistry.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ProcPath(int hFile) { return "/proc/self/fd/" + std::to_string(hFile); }

// A hidden name beside the target: "." + the target's name + "." + six
// random letters, the name cut short where that would pass NAME_MAX.
std::string TemporaryNameFor(const std::string& target)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static constexpr std::size_t kSuffix = 6;
    static std::atomic<unsigned> s_nCounter{0};
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    unsigned char random[kSuffix] = {};
    if (::getrandom(random, sizeof(random), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(random))) {
        unsigned long long seed =
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<unsigned long long>(::getpid()) << 20) ^ s_nCounter++;
        for (unsigned char& byte : random) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            byte = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string temporary = directory + "." + name.substr(0, NAME_MAX - 2 - kSuffix) + ".";
    for (unsigned char byte : random)
        temporary += kLetters[byte % (sizeof(kLetters) - 1)];
    return temporary;
}

// In a folder deeper than PATH_MAX neither the kernel nor the C library can
// spell out a full path. The links are then followed by name from the name
// given, relative names staying relative to the current folder; the name
// found counts only when it is no link and is the very file the kernel
// opened. Empty when there is none: renaming over or removing the name as
// given would replace or remove the link itself.
std::string FollowedName(int hOpened, LPCTSTR lpszFileName)
{
    struct stat opened {};
    if (::fstat(hOpened, &opened) != 0)
        return {};
    std::string name = lpszFileName;
    for (int nLinks = 0; nLinks < 40; ++nLinks) {
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0)
            return {};
        if (!S_ISLNK(info.st_mode))
            return info.st_dev == opened.st_dev && info.st_ino == opened.st_ino ? name : std::string();
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(name.c_str(), buffer, sizeof buffer);
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer))
            return {};
        const std::string target(buffer, static_cast<std::size_t>(length));
        const std::size_t slash = name.rfind('/');
        name = target.front() == '/' || slash == std::string::npos ? target : name.substr(0, slash + 1) + target;
    }
    return {};
}

// The path of the file behind an O_PATH descriptor, as the kernel resolved
// it (links followed under its own rules for links in shared folders).
std::string ResolvedPath(int hPath, LPCTSTR lpszFileName)
{
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink(ProcPath(hPath).c_str(), buffer, PATH_MAX);
    if (length > 0 && buffer[0] == '/') {
        std::string path(buffer, static_cast<std::size_t>(length));
        static constexpr std::string_view kDeleted = " (deleted)";
        if (path.size() < kDeleted.size() ||
            path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) != 0)
            return path;
    }
    // Without /proc the C library resolves the links itself.
    if (char* pszReal = ::realpath(lpszFileName, nullptr)) {
        std::string path(pszReal);
        std::free(pszReal);
        return path;
    }
    return FollowedName(hPath, lpszFileName);
}

// Whether anything holds the name now, a file that another program made
// since Open included.
bool NameIsTaken(const std::string& name)
{
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0;
}

int ReopenForWriting(int hPath, LPCTSTR lpszFileName)
{
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    const int hFile = ::open(ProcPath(hPath).c_str(), flags);
    if (hFile >= 0 || errno != ENOENT)
        return hFile;
    return ::open(lpszFileName, flags);
}

}  // namespace

CAtomicFile::~CAtomicFile() { Discard(); }

BOOL CAtomicFile::Open(LPCTSTR lpszFileName, UINT, CFileException* pError)
{
    Discard();
    m_nFirstError = 0;
    m_bTargetExisted = false;
    m_bCreatedPlaceholder = false;
    if (!lpszFileName || !*lpszFileName) {
        AfxFillFileException(pError, ENOENT);
        return FALSE;
    }

    // The kernel follows the links, so that its protection of links in
    // shared folders such as /tmp holds for this file as for any other.
    const int hPath = ::open(lpszFileName, O_PATH | O_CLOEXEC);
    if (hPath < 0) {
        const int osError = errno;
        if (osError != ENOENT) {
            AfxFillFileException(pError, osError);
            return FALSE;
        }
        struct stat link {};
        if (::lstat(lpszFileName, &link) == 0 && S_ISLNK(link.st_mode))
            return OpenThroughDanglingLink(lpszFileName, pError);
        return OpenNew(lpszFileName, pError);
    }

    struct stat existing {};
    const int statResult = ::fstat(hPath, &existing);
    const int statError = errno;
    if (statResult != 0 || S_ISDIR(existing.st_mode)) {
        ::close(hPath);
        AfxFillFileException(pError, statResult != 0 ? statError : EISDIR);
        return FALSE;
    }
    if (!S_ISREG(existing.st_mode))
        return OpenSpecialInPlace(hPath, lpszFileName, pError);
    return OpenReplacing(hPath, existing, lpszFileName, pError);
}

bool CAtomicFile::OpenNew(LPCTSTR lpszFileName, CFileException* pError)
{
    m_strTarget = lpszFileName;
    m_strFileName = lpszFileName;
    return OpenTemporary(pError);
}

// Opening through the link lets the kernel decide whether it may be
// followed. Nothing was there to keep, so the file is written in place and
// removed again if the write fails.
bool CAtomicFile::OpenThroughDanglingLink(LPCTSTR lpszFileName, CFileException* pError)
{
    const int hFile = ::open(lpszFileName, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (hFile < 0) {
        AfxFillFileException(pError, errno);
        return false;
    }
    {
        CTerminationSignalsHeld held;
        m_strTarget = ResolvedPath(hFile, lpszFileName);
        // Without a name for it the file cannot be removed again; it is
        // written all the same, the link left alone.
        m_bCreatedPlaceholder = !m_strTarget.empty();
        if (m_bCreatedPlaceholder)
            RegisterTemporary(m_strTarget.c_str());
    }
    m_hFile = hFile;
    m_nState = stateInPlace;
    m_strFileName = lpszFileName;
    return true;
}

// Replacing a FIFO or a device by a regular file would break whatever reads
// from it (or, as root, /dev/null itself).
bool CAtomicFile::OpenSpecialInPlace(int hPath, LPCTSTR lpszFileName, CFileException* pError)
{
    if (m_bRefuseSpecialFiles) {
        ::close(hPath);
        AfxFillNotRegularFileException(pError);
        return false;
    }
    const int hFile = ReopenForWriting(hPath, lpszFileName);
    const int openError = errno;
    ::close(hPath);
    if (hFile < 0) {
        AfxFillFileException(pError, openError);
        return false;
    }
    m_hFile = hFile;
    m_nState = stateInPlace;
    m_strTarget = lpszFileName;
    m_strFileName = lpszFileName;
    return true;
}

bool CAtomicFile::OpenReplacing(int hPath, const struct stat& existing, LPCTSTR lpszFileName, CFileException* pError)
{
    m_strTarget = ResolvedPath(hPath, lpszFileName);
    ::close(hPath);
    if (m_strTarget.empty()) {
        AfxFillFileException(pError, ENAMETOOLONG);
        return false;
    }
    // The folder may allow the replacing rename, but a file that its owner
    // made read-only is kept from being written, as it would be in place.
    if (::faccessat(AT_FDCWD, m_strTarget.c_str(), W_OK, AT_EACCESS) != 0) {
        const int accessError = errno;
        m_strTarget.clear();
        AfxFillFileException(pError, accessError);
        return false;
    }
    m_bTargetExisted = true;
    m_nExistingMode = existing.st_mode & 07777;
    m_nExistingOwner = existing.st_uid;
    m_nExistingGroup = existing.st_gid;
    m_strFileName = lpszFileName;
    return OpenTemporary(pError);
}

bool CAtomicFile::OpenTemporary(CFileException* pError)
{
    const std::size_t slash = m_strTarget.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : m_strTarget.substr(0, slash + 1);
    // A new file gets what the umask leaves of 0666. A file that replaces
    // another is private until it has the replaced file's permissions, so
    // that nobody opens it in between who could not read the old one.
    const mode_t creationMode = m_bTargetExisted ? 0600 : 0666;
    int hFile = -1;
    if (m_nTemporaryKind == temporaryUnnamedWherePossible) {
        hFile = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, creationMode);
        // Linking it into place later goes through /proc.
        struct stat link {};
        if (hFile >= 0 && ::lstat(ProcPath(hFile).c_str(), &link) != 0) {
            ::close(hFile);
            hFile = -1;
        }
        if (hFile >= 0)
            m_nState = stateUnnamed;
    }
    if (hFile < 0) {
        // Where the file system refuses O_TMPFILE, or /proc is missing.
        int osError = EEXIST;
        for (int attempt = 0; attempt < 100 && osError == EEXIST; ++attempt) {
            std::string name = TemporaryNameFor(m_strTarget);
            CTerminationSignalsHeld held;
            hFile = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creationMode);
            osError = hFile < 0 ? errno : 0;
            if (hFile >= 0) {
                m_strTemporary = std::move(name);
                RegisterTemporary(m_strTemporary.c_str());
            }
        }
        if (hFile < 0) {
            m_strTarget.clear();
            m_strFileName.Empty();
            AfxFillFileException(pError, osError);
            return false;
        }
        m_nState = stateNamed;
    }
    m_hFile = hFile;
    if (m_bTargetExisted) {
        // The replaced file's owner where this process may give it (root),
        // and its permissions; a failure leaves the new file as created.
        struct stat created {};
        if (::fstat(hFile, &created) == 0 && (created.st_uid != m_nExistingOwner || created.st_gid != m_nExistingGroup))
            (void)::fchown(hFile, m_nExistingOwner, m_nExistingGroup);
        (void)::fchmod(hFile, m_nExistingMode);
    }
    return true;
}

bool CAtomicFile::OpenDescriptor(int hFile, LPCTSTR lpszName)
{
    Discard();
    m_nFirstError = 0;
    m_bTargetExisted = false;
    m_bCreatedPlaceholder = false;
    if (hFile < 0)
        return false;
    m_hFile = hFile;
    m_nState = stateDescriptor;
    m_strFileName = lpszName ? lpszName : "";
    m_strTarget = m_strFileName;
    return true;
}

UINT CAtomicFile::Read(void*, UINT) { AfxThrowFileException(CFileException::accessDenied, EBADF); }

void CAtomicFile::Write(const void* lpBuf, UINT nCount)
{
    if (m_nState == stateClosed)
        AfxThrowFileException(CFileException::invalidFile, EBADF);
    if (m_nFirstError)
        AfxThrowOsFileException(m_nFirstError);
    try {
        CFile::Write(lpBuf, nCount);
    } catch (CFileException* pException) {
        m_nFirstError = pException->m_lOsError > 0 ? static_cast<int>(pException->m_lOsError) : EIO;
        throw;
    }
}

std::uint64_t CAtomicFile::WriteFromFile(int hSource, std::uint64_t nSourceOffset, std::uint64_t nCount,
                                         int& nSourceError)
{
    nSourceError = 0;
    if (m_nState == stateClosed)
        AfxThrowFileException(CFileException::invalidFile, EBADF);
    if (m_nFirstError)
        AfxThrowOsFileException(m_nFirstError);
    const CRangeCopy copy = CopyFileRange(hSource, nSourceOffset, nCount, m_hFile);
    if (copy.nTargetError != 0) {
        m_nFirstError = copy.nTargetError;
        AfxThrowOsFileException(copy.nTargetError);
    }
    nSourceError = copy.nSourceError;
    return copy.nCopied;
}

void CAtomicFile::Flush() {}

void CAtomicFile::Close() { Discard(); }

void CAtomicFile::Discard()
{
    const int hFile = m_hFile;
    m_hFile = -1;
    if (hFile >= 0 && m_nState != stateDescriptor)
        ::close(hFile);
    if (m_nState == stateNamed && !m_strTemporary.empty()) {
        CTerminationSignalsHeld held;
        ::unlink(m_strTemporary.c_str());
        UnregisterTemporary(m_strTemporary.c_str());
    }
    if (m_nState == stateInPlace && m_bCreatedPlaceholder) {
        CTerminationSignalsHeld held;
        ::unlink(m_strTarget.c_str());
        UnregisterTemporary(m_strTarget.c_str());
    }
    m_nState = stateClosed;
    m_bCreatedPlaceholder = false;
    m_strTemporary.clear();
    m_strTarget.clear();
    m_strFileName.Empty();
}

bool CAtomicFile::RenameOverTarget(int& osError)
{
    CTerminationSignalsHeld held;
    if (::rename(m_strTemporary.c_str(), m_strTarget.c_str()) != 0) {
        osError = errno;
        ::unlink(m_strTemporary.c_str());
    }
    UnregisterTemporary(m_strTemporary.c_str());
    m_strTemporary.clear();
    return osError == 0;
}

bool CAtomicFile::LinkUnnamed(int& osError)
{
    const std::string source = ProcPath(m_hFile);
    if (!m_bTargetExisted) {
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, m_strTarget.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST) {
            osError = errno;
            return false;
        }
        // Another file took the name since Open; it is replaced like any
        // existing file, the new data on the disk first.
        if (::fdatasync(m_hFile) != 0) {
            osError = errno;
            return false;
        }
    }
    // A link cannot replace a file, so the data gets a name beside the target
    // first and the rename puts it in place.
    osError = EEXIST;
    for (int attempt = 0; attempt < 100 && osError == EEXIST; ++attempt) {
        std::string name = TemporaryNameFor(m_strTarget);
        CTerminationSignalsHeld held;
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            osError = 0;
            m_strTemporary = std::move(name);
            RegisterTemporary(m_strTemporary.c_str());
        } else {
            osError = errno;
        }
    }
    if (osError != 0)
        return false;
    return RenameOverTarget(osError);
}

bool CAtomicFile::Commit(CFileException* pError)
{
    int osError = 0;
    if (m_nState == stateClosed)
        osError = EBADF;
    else if (m_nFirstError)
        osError = m_nFirstError;
    if (osError != 0) {
        Discard();
        AfxFillFileException(pError, osError);
        return false;
    }

    switch (m_nState) {
    case stateClosed:
        break;
    case stateDescriptor:
        break;
    case stateInPlace: {
        const int hFile = m_hFile;
        m_hFile = -1;
        if (::close(hFile) != 0 && errno != EINTR)
            osError = errno;
        if (m_bCreatedPlaceholder && osError == 0) {
            CTerminationSignalsHeld held;
            UnregisterTemporary(m_strTarget.c_str());
            m_bCreatedPlaceholder = false;
        }
        break;
    }
    case stateUnnamed:
        // A power cut after the rename must find the new data on the disk,
        // not an empty file where the old one was.
        if (m_bTargetExisted && ::fdatasync(m_hFile) != 0)
            osError = errno;
        else
            LinkUnnamed(osError);
        break;
    case stateNamed: {
        // A file that took the name since Open is replaced like one that was
        // there, the new data on the disk first.
        if ((m_bTargetExisted || NameIsTaken(m_strTarget)) && ::fdatasync(m_hFile) != 0) {
            osError = errno;
            break;
        }
        const int hFile = m_hFile;
        m_hFile = -1;
        // Whatever a file system defers to the close is reported here, while
        // the target is still untouched.
        if (::close(hFile) != 0 && errno != EINTR) {
            osError = errno;
            break;
        }
        RenameOverTarget(osError);
        break;
    }
    }
    Discard();
    if (osError != 0) {
        AfxFillFileException(pError, osError);
        return false;
    }
    return true;
}
