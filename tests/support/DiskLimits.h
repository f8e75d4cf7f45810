#pragma once
// Ways to make a save run out of room: a file-size limit on the test's own
// process, and a small tmpfs mounted over a folder (where mounting is
// allowed). Both undo themselves when their object goes.

#include <csignal>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>

// While it lives SIGXFSZ is ignored, so that a write past the limit fails
// with EFBIG instead of ending the test; the limit itself is lowered only
// when asked.
class CFileSizeLimit {
public:
    CFileSizeLimit() : m_bKnown(::getrlimit(RLIMIT_FSIZE, &m_old) == 0), m_pfnOldHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
    }
    ~CFileSizeLimit()
    {
        Restore();
        std::signal(SIGXFSZ, m_pfnOldHandler);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

    // FALSE when the limit the process started with could not be read.
    bool Known() const { return m_bKnown; }

    bool Lower(rlim_t nBytes)
    {
        if (!m_bKnown)
            return false;
        rlimit small = m_old;
        small.rlim_cur = nBytes;
        return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }

    // The limit as it was; SIGXFSZ stays ignored until the object goes.
    void Restore()
    {
        if (m_bKnown)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
    }

private:
    rlimit m_old{};
    bool m_bKnown;
    void (*m_pfnOldHandler)(int);
};

// A tmpfs of the given size ("size=64k") over an existing folder. Mount
// leaves errno as mount(2) set it when it fails.
class CSmallTmpfs {
public:
    CSmallTmpfs() = default;
    ~CSmallTmpfs()
    {
        if (!m_strFolder.empty())
            ::umount2(m_strFolder.c_str(), MNT_DETACH);
    }
    CSmallTmpfs(const CSmallTmpfs&) = delete;
    CSmallTmpfs& operator=(const CSmallTmpfs&) = delete;

    bool Mount(const std::string& folder, const char* pszSize)
    {
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, pszSize) != 0)
            return false;
        m_strFolder = folder;
        return true;
    }

private:
    std::string m_strFolder;
};
