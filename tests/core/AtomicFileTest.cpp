// The atomic writer behind corvane-apply and the framework's save: what each
// kind of target becomes, what a failure leaves, and that no temporary file
// outlives the writer, whether it fails, is abandoned or is ended by a signal.

#include "platform/1-core/AtomicFile.h"

#include "tests/support/DiskLimits.h"
#include "tests/support/FifoReader.h"
#include "tests/support/Files.h"
#include "tests/support/SpawnedProcess.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/SyncWatch.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

unsigned ModeOf(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Sets the umask for one test and puts the old one back.
class CUmask {
public:
    explicit CUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~CUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

class AtomicFileFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.IsValid());
        m_dir = m_folder.Path();
    }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Every name in the folder, hidden temporary files included.
    std::vector<std::string> Listing() const { return FolderListing(m_dir.string()); }

    dibtest::CTemporaryFolder m_folder{"corvane-atomic"};
    fs::path m_dir;
};

class AtomicFileTest : public AtomicFileFolder, public ::testing::WithParamInterface<CAtomicFile::TemporaryKind> {
protected:
    // Opens, writes and commits; the result of Commit.
    bool WriteWhole(const std::string& target, const std::string& text, CFileException* pError = nullptr) const
    {
        CAtomicFile file;
        file.SetTemporaryKind(GetParam());
        if (!file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite, pError))
            return false;
        file.Write(text.data(), static_cast<UINT>(text.size()));
        return file.Commit(pError) == TRUE;
    }
};

TEST_P(AtomicFileTest, NewFileAppearsOnlyOnCommitWithTheUmaskApplied)
{
    const CUmask mask(027);
    const std::string target = Path("new.bmp");
    {
        CAtomicFile abandoned;
        abandoned.SetTemporaryKind(GetParam());
        ASSERT_TRUE(abandoned.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
        EXPECT_FALSE(abandoned.ReplacesExistingFile());
        abandoned.Write("lost", 4);
        abandoned.Close();
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{});

    CAtomicFile file;
    file.SetTemporaryKind(GetParam());
    ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("fresh", 5);
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadFileText(target), "fresh");
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(Listing(), std::vector<std::string>{"new.bmp"});
}

TEST_P(AtomicFileTest, ReplacedFileKeepsItsPermissions)
{
    const CUmask mask(077);
    for (unsigned mode : {0604u, 0640u, 0755u}) {
        SCOPED_TRACE(mode);
        const std::string target = Path("photo.bmp");
        WriteFileText(target, "old contents");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        CAtomicFile file;
        file.SetTemporaryKind(GetParam());
        ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
        EXPECT_TRUE(file.ReplacesExistingFile());
        EXPECT_FALSE(file.WritesInPlace());
        file.Write("new", 3);
        EXPECT_EQ(ReadFileText(target), "old contents");
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(ReadFileText(target), "new");
        EXPECT_EQ(ModeOf(target), mode);
        EXPECT_EQ(Listing(), std::vector<std::string>{"photo.bmp"});
    }
}

TEST_P(AtomicFileTest, FailedWriteIsRememberedAndLeavesNothingBehind)
{
    // The file size limit makes the write fail with EFBIG once the signal
    // that would end the process is ignored.
    CFileSizeLimit limit;

    const std::string existing = Path("existing.bmp");
    WriteFileText(existing, "keep me");
    const std::string fresh = Path("fresh.bmp");
    const std::string big(8192, 'x');
    for (const std::string& target : {existing, fresh}) {
        SCOPED_TRACE(target);
        CAtomicFile file;
        file.SetTemporaryKind(GetParam());
        ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
        limit.Lower(4096);
        // The second write, with the limit lifted again, would succeed: the
        // first failure must still stand.
        for (int attempt = 0; attempt < 2; ++attempt) {
            LONG osError = 0;
            try {
                file.Write(big.data(), static_cast<UINT>(big.size()));
            } catch (CFileException* pException) {
                osError = pException->m_lOsError;
                pException->Delete();
            }
            limit.Restore();
            EXPECT_EQ(osError, EFBIG) << "attempt " << attempt;
        }
        EXPECT_EQ(file.GetFirstError(), EFBIG);
        CFileException error;
        EXPECT_FALSE(file.Commit(&error));
        EXPECT_EQ(error.m_lOsError, EFBIG);
        EXPECT_EQ(error.m_cause, CFileException::diskFull) << "a file size limit leaves no room, like a full disk";
    }
    EXPECT_EQ(ReadFileText(existing), "keep me");
    EXPECT_EQ(Listing(), std::vector<std::string>{"existing.bmp"});
}

TEST_P(AtomicFileTest, NamesUpToTheLongestAllowedWork)
{
    // The temporary name must stay within NAME_MAX however long the target's.
    for (std::size_t length = 248; length <= 255; ++length) {
        const std::string name(length, 'n');
        SCOPED_TRACE(length);
        EXPECT_TRUE(WriteWhole(Path(name), "first"));
        EXPECT_TRUE(WriteWhole(Path(name), "second"));
        EXPECT_EQ(ReadFileText(Path(name)), "second");
        EXPECT_EQ(Listing(), std::vector<std::string>{name});
        fs::remove(Path(name));
    }
}

TEST_P(AtomicFileTest, LinksAreWrittenThroughAndFoldersRefused)
{
    fs::create_directory(Path("real"));
    WriteFileText(Path("real/photo.bmp"), "old");
    ASSERT_EQ(::chmod(Path("real/photo.bmp").c_str(), 0604), 0);
    fs::create_symlink("real/photo.bmp", Path("link.bmp"));
    fs::create_symlink("link.bmp", Path("link-to-link.bmp"));
    fs::create_symlink("real", Path("folder-link"));
    fs::create_symlink("real/created.bmp", Path("dangling.bmp"));

    EXPECT_TRUE(WriteWhole(Path("link.bmp"), "through one"));
    EXPECT_TRUE(fs::is_symlink(Path("link.bmp")));
    EXPECT_EQ(fs::read_symlink(Path("link.bmp")), "real/photo.bmp");
    EXPECT_EQ(ReadFileText(Path("real/photo.bmp")), "through one");
    EXPECT_EQ(ModeOf(Path("real/photo.bmp")), 0604u);

    EXPECT_TRUE(WriteWhole(Path("link-to-link.bmp"), "through two"));
    EXPECT_TRUE(fs::is_symlink(Path("link-to-link.bmp")));
    EXPECT_EQ(ReadFileText(Path("real/photo.bmp")), "through two");

    EXPECT_TRUE(WriteWhole(Path("dangling.bmp"), "created"));
    EXPECT_TRUE(fs::is_symlink(Path("dangling.bmp")));
    EXPECT_EQ(ReadFileText(Path("real/created.bmp")), "created");

    for (const std::string& folder : {Path("real"), Path("folder-link")}) {
        SCOPED_TRACE(folder);
        CFileException error;
        EXPECT_FALSE(WriteWhole(folder, "never", &error));
        EXPECT_EQ(error.m_lOsError, EISDIR);
        EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    }
    EXPECT_TRUE(fs::is_symlink(Path("folder-link")));
    EXPECT_EQ(Listing(),
              (std::vector<std::string>{"dangling.bmp", "folder-link", "link-to-link.bmp", "link.bmp", "real"}));
    EXPECT_EQ(FolderListing(Path("real")), (std::vector<std::string>{"created.bmp", "photo.bmp"}));
}

TEST_P(AtomicFileTest, FailedWriteThroughADanglingLinkRemovesWhatItCreated)
{
    fs::create_symlink("created.bmp", Path("dangling.bmp"));
    CAtomicFile file;
    file.SetTemporaryKind(GetParam());
    ASSERT_TRUE(file.Open(Path("dangling.bmp").c_str(), CFile::modeCreate | CFile::modeWrite));
    EXPECT_FALSE(file.ReplacesExistingFile());
    file.Write("half", 4);
    file.Close();
    EXPECT_EQ(Listing(), std::vector<std::string>{"dangling.bmp"});
}

// A folder deeper than PATH_MAX, entered by relative steps: there the kernel
// cannot spell out a file's full path, and only the relative names work.
class CDeepFolder {
public:
    explicit CDeepFolder(const fs::path& base) : m_hPrevious(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (::chdir(base.c_str()) != 0)
            return;
        const std::string step(200, 'd');
        for (; m_nDepth < 25; ++m_nDepth)
            if (::mkdir(step.c_str(), 0700) != 0 || ::chdir(step.c_str()) != 0)
                return;
    }
    ~CDeepFolder()
    {
        // std::filesystem cannot remove what it cannot name either.
        for (; m_nDepth > 0; --m_nDepth) {
            for (const auto& entry : fs::directory_iterator("."))
                ::unlink(entry.path().c_str());
            if (::chdir("..") == 0)
                ::rmdir(std::string(200, 'd').c_str());
        }
        if (m_hPrevious >= 0) {
            (void)::fchdir(m_hPrevious);
            ::close(m_hPrevious);
        }
    }
    bool Entered() const { return m_nDepth == 25; }

private:
    int m_hPrevious;
    int m_nDepth = 0;
};

TEST_P(AtomicFileTest, LinksInFoldersDeeperThanAPathStayLinks)
{
    CDeepFolder deep(m_dir);
    ASSERT_TRUE(deep.Entered());
    WriteFileText("photo.bmp", "old");
    fs::create_symlink("photo.bmp", "link.bmp");
    fs::create_symlink("created.bmp", "dangling.bmp");

    // The kernel cannot give the full path of the file behind a link there;
    // the link is still written through and stays a link.
    EXPECT_TRUE(WriteWhole("link.bmp", "new"));
    EXPECT_TRUE(fs::is_symlink("link.bmp"));
    EXPECT_EQ(ReadFileText("photo.bmp"), "new");

    // A dangling link stays a link whether the write through it is
    // abandoned (nothing is left behind) or finished.
    {
        CAtomicFile file;
        file.SetTemporaryKind(GetParam());
        ASSERT_TRUE(file.Open("dangling.bmp", CFile::modeCreate | CFile::modeWrite));
        file.Write("half", 4);
        file.Close();
    }
    EXPECT_TRUE(fs::is_symlink("dangling.bmp"));
    EXPECT_FALSE(fs::exists("created.bmp"));
    EXPECT_TRUE(WriteWhole("dangling.bmp", "created"));
    EXPECT_TRUE(fs::is_symlink("dangling.bmp"));
    EXPECT_EQ(ReadFileText("created.bmp"), "created");

    // A plain file there is replaced as anywhere else.
    EXPECT_TRUE(WriteWhole("photo.bmp", "replaced"));
    EXPECT_EQ(ReadFileText("photo.bmp"), "replaced");
}

// Ends a writer half-way with each signal: the process ends with that
// signal's status and no temporary file is left, the target as it was.
TEST_P(AtomicFileTest, SignalsLeaveNoTemporaryFile)
{
    const std::string target = Path("target.bmp");
    WriteFileText(target, "old");
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(nSignal));
        CSpawnedProcess writer;
        ASSERT_TRUE(writer.Start(
            {ATOMIC_FILE_WRITER_PATH, GetParam() == CAtomicFile::temporaryNamed ? "named" : "unnamed", target}));
        ASSERT_NE(writer.ReadUntil("open\n").find("open"), std::string::npos);
        if (GetParam() == CAtomicFile::temporaryNamed) {
            EXPECT_EQ(Listing().size(), 2u) << "the named temporary file exists while it is written";
        }
        ASSERT_EQ(::kill(writer.Pid(), nSignal), 0);
        const int status = writer.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), nSignal);
        EXPECT_EQ(Listing(), std::vector<std::string>{"target.bmp"});
        EXPECT_EQ(ReadFileText(target), "old");
    }

    CSpawnedProcess finished;
    ASSERT_TRUE(finished.Start(
        {ATOMIC_FILE_WRITER_PATH, GetParam() == CAtomicFile::temporaryNamed ? "named" : "unnamed", target}));
    finished.ReadUntil("open\n");
    ASSERT_TRUE(finished.WriteStdin("and the rest"));
    finished.CloseStdin();
    const int status = finished.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFileText(target), "first part\nand the rest");
    EXPECT_EQ(Listing(), std::vector<std::string>{"target.bmp"});
}

// Sets variables for the children that one test starts and puts the old
// values back.
class CChildEnvironment {
public:
    explicit CChildEnvironment(const std::vector<std::pair<std::string, std::string>>& variables)
    {
        for (const auto& [name, value] : variables) {
            const char* pszOld = std::getenv(name.c_str());
            m_old.emplace_back(name, pszOld ? std::optional<std::string>(pszOld) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~CChildEnvironment()
    {
        for (const auto& [name, value] : m_old) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_old;
};

// A file that replaces another has its data on the disk before the rename
// puts it in place, whether the other file was there at Open or came while
// the new one was written; a new name needs no sync and takes none.
TEST_P(AtomicFileTest, ReplacingFileIsOnTheDiskBeforeItsRename)
{
    enum class Target { Absent, ThereAtOpen, CameDuringTheWrite };
    const std::pair<Target, const char*> cases[] = {
        {Target::Absent, "new name"},
        {Target::ThereAtOpen, "existing file"},
        {Target::CameDuringTheWrite, "file made while the new one was written"},
    };
    for (const auto& [target, pszName] : cases) {
        SCOPED_TRACE(pszName);
        const std::string path = Path("target.bmp");
        fs::remove(path);
        if (target == Target::ThereAtOpen)
            WriteFileText(path, "old");
        const CSyncWatch watch(CORVANE_SYNC_ORDER_PRELOAD, Path("sync.log"));
        const CChildEnvironment environment(watch.Environment());
        CSpawnedProcess writer;
        ASSERT_TRUE(writer.Start(
            {ATOMIC_FILE_WRITER_PATH, GetParam() == CAtomicFile::temporaryNamed ? "named" : "unnamed", path}));
        ASSERT_NE(writer.ReadUntil("open\n").find("open"), std::string::npos);
        if (target == Target::CameDuringTheWrite)
            WriteFileText(path, "theirs");
        ASSERT_TRUE(writer.WriteStdin("and the rest"));
        writer.CloseStdin();
        const int status = writer.Wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(ReadFileText(path), "first part\nand the rest");
        EXPECT_EQ(watch.ReplacementsOf(path), target == Target::Absent ? std::vector<bool>{} : std::vector<bool>{true});
        fs::remove(Path("sync.log"));
    }
}

INSTANTIATE_TEST_SUITE_P(Temporary, AtomicFileTest,
                         ::testing::Values(CAtomicFile::temporaryUnnamedWherePossible, CAtomicFile::temporaryNamed),
                         [](const ::testing::TestParamInfo<CAtomicFile::TemporaryKind>& info) {
                             return info.param == CAtomicFile::temporaryNamed ? "Named" : "Unnamed";
                         });

TEST_F(AtomicFileFolder, FifoIsWrittenInPlace)
{
    const std::string fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader may open first without a writer: opening without blocking
    // and then waiting in poll sees the data and the writer's close.
    CFifoReader reader(fifo);
    ASSERT_GE(reader.Handle(), 0);
    {
        CAtomicFile file;
        const bool opened = file.Open(fifo.c_str(), CFile::modeCreate | CFile::modeWrite);
        EXPECT_TRUE(opened);
        if (opened) {
            EXPECT_TRUE(file.WritesInPlace());
            EXPECT_FALSE(file.ReplacesExistingFile());
            file.Write("through the pipe", 16);
            EXPECT_TRUE(file.Commit());
        }
    }
    const std::string received = reader.Finish();
    EXPECT_EQ(received, "through the pipe");
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Listing(), std::vector<std::string>{"pipe"});
}

// Reading with modeRegularFileOnly opens a regular file, also through a
// link, and refuses anything else before it is opened for reading: the
// FIFO's writer waits for a reader and would have fed one "piped", and
// /dev/null would have read as an empty file.
TEST_F(AtomicFileFolder, RegularFileOnlyReadingRefusesSpecialFilesUnread)
{
    ASSERT_TRUE(WriteFileText(Path("plain"), "bytes"));
    ASSERT_EQ(::symlink(Path("plain").c_str(), Path("link-to-plain").c_str()), 0);
    // A writer each, so that a reader that met one never waits for another.
    CWaitingFifoWriter writer(Path("fifo"), "piped");
    CWaitingFifoWriter linkedWriter(Path("linked-fifo"), "piped");
    ASSERT_TRUE(writer.IsValid() && linkedWriter.IsValid());
    ASSERT_EQ(::symlink(Path("linked-fifo").c_str(), Path("link-to-fifo").c_str()), 0);
    CBoundSocket socket(Path("socket"));
    ASSERT_TRUE(socket.IsValid());
    ASSERT_TRUE(fs::create_directory(Path("folder")));
    struct Case {
        std::string path;
        int cause;
        LONG lOsError;
    };
    const Case cases[] = {
        {Path("plain"), CFileException::none, 0},
        {Path("link-to-plain"), CFileException::none, 0},
        {Path("fifo"), CFileException::notRegularFile, -1},
        {Path("link-to-fifo"), CFileException::notRegularFile, -1},
        {Path("socket"), CFileException::notRegularFile, -1},
        {"/dev/null", CFileException::notRegularFile, -1},
        {Path("folder"), CFileException::accessDenied, EISDIR},
        {Path("missing"), CFileException::fileNotFound, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CFile file;
        CFileException error;
        const BOOL bOpened = file.Open(c.path.c_str(), CFile::modeRead | CFile::modeRegularFileOnly, &error);
        EXPECT_EQ(bOpened, c.cause == CFileException::none ? TRUE : FALSE);
        if (bOpened) {
            char buffer[16] = {};
            EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
            EXPECT_STREQ(buffer, "bytes");
            continue;
        }
        EXPECT_EQ(error.m_cause, c.cause);
        EXPECT_EQ(error.m_lOsError, c.lOsError);
    }
    EXPECT_FALSE(writer.Finish());
    EXPECT_FALSE(linkedWriter.Finish());
}

// A file that refuses special files refuses them before anything is opened
// for writing, leaves them as they were and makes no temporary file; it
// still replaces a regular file and makes a new one. The FIFO has a reader,
// so that a write into it would not wait.
TEST_F(AtomicFileFolder, RefusedSpecialFilesStayAsTheyWere)
{
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    CFifoReader reader(Path("fifo"));
    ASSERT_GE(reader.Handle(), 0);
    CBoundSocket socket(Path("socket"));
    ASSERT_TRUE(socket.IsValid());
    ASSERT_EQ(::symlink("/dev/null", Path("device").c_str()), 0);
    ASSERT_TRUE(WriteFileText(Path("plain"), "old"));
    const std::vector<std::string> before = Listing();
    for (const std::string& target : {Path("fifo"), Path("socket"), Path("device"), std::string("/dev/null")}) {
        SCOPED_TRACE(target);
        CAtomicFile file;
        file.SetSpecialFilesRefused(TRUE);
        CFileException error;
        EXPECT_FALSE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
        EXPECT_EQ(error.m_cause, CFileException::notRegularFile);
        EXPECT_EQ(Listing(), before);
    }
    EXPECT_EQ(FileKind(Path("fifo")), unsigned{S_IFIFO});
    EXPECT_EQ(FileKind(Path("socket")), unsigned{S_IFSOCK});
    EXPECT_EQ(FileKind("/dev/null"), unsigned{S_IFCHR});
    for (const char* pszName : {"plain", "new"}) {
        CAtomicFile file;
        file.SetSpecialFilesRefused(TRUE);
        ASSERT_TRUE(file.Open(Path(pszName).c_str(), CFile::modeCreate | CFile::modeWrite)) << pszName;
        file.Write("new", 3);
        EXPECT_TRUE(file.Commit()) << pszName;
        EXPECT_EQ(ReadFileText(Path(pszName)), "new") << pszName;
    }
    ::close(::open(Path("fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_EQ(reader.Finish(), "");
}

TEST_F(AtomicFileFolder, CharacterDeviceIsWrittenInPlace)
{
    // A copy of /dev/null in the test's own folder, so that a fault replaces
    // only the copy.
    const std::string device = Path("null");
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a character device here (" << std::strerror(errno) << "); it takes the superuser";
    CAtomicFile file;
    ASSERT_TRUE(file.Open(device.c_str(), CFile::modeCreate | CFile::modeWrite));
    EXPECT_TRUE(file.WritesInPlace());
    file.Write("gone", 4);
    EXPECT_TRUE(file.Commit());
    struct stat info {};
    ASSERT_EQ(::lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(Listing(), std::vector<std::string>{"null"});
}

TEST_F(AtomicFileFolder, DescriptorIsWrittenAndLeftOpen)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        CAtomicFile file;
        ASSERT_TRUE(file.OpenDescriptor(ends[1], "-"));
        EXPECT_TRUE(file.WritesInPlace());
        file.Write("bytes", 5);
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(::write(ends[1], "!", 1), 1) << "the descriptor stays the caller's";
    ::close(ends[1]);
    char buffer[16] = {};
    EXPECT_EQ(::read(ends[0], buffer, sizeof(buffer)), 6);
    EXPECT_STREQ(buffer, "bytes!");
    ::close(ends[0]);
}

TEST_F(AtomicFileFolder, CommitWithoutOpenFails)
{
    CAtomicFile file;
    CFileException error;
    EXPECT_FALSE(file.Commit(&error));
    EXPECT_EQ(error.m_lOsError, EBADF);
    CFileException missing;
    EXPECT_FALSE(file.Open(Path("no-such-folder/out.bmp").c_str(), CFile::modeCreate | CFile::modeWrite, &missing));
    EXPECT_EQ(missing.m_lOsError, ENOENT);
    EXPECT_EQ(missing.m_cause, CFileException::fileNotFound);
}

}  // namespace

namespace {

// A copy from another file lands after what was written before it, from the
// offset asked, whatever the target; a source that ends early gives what it
// holds, and its own offset never moves.
TEST_F(AtomicFileFolder, WriteFromFileAppendsTheRangeAsked)
{
    // Longer than the buffer of a copy that cannot be made in the kernel.
    std::string source((std::size_t{1} << 20) * 2 + 777, '\0');
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 7 + i / 4096);
    ASSERT_TRUE(WriteFileText(Path("source"), source));
    const int hSource = ::open(Path("source").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(hSource, 0);
    const std::string fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::uint64_t offset;
        std::uint64_t count;
        std::uint64_t copied;
    } ranges[] = {{0, source.size(), source.size()}, {5, 1000, 1000}, {source.size() - 10, 100, 10}, {0, 0, 0}};
    for (const bool toFifo : {false, true}) {
        for (const auto& range : ranges) {
            SCOPED_TRACE(std::string(toFifo ? "FIFO" : "file") + " from " + std::to_string(range.offset) + ", " +
                         std::to_string(range.count) + " bytes");
            std::unique_ptr<CFifoReader> reader;
            if (toFifo)
                reader = std::make_unique<CFifoReader>(fifo);
            const std::string target = toFifo ? fifo : Path("copy");
            CAtomicFile file;
            ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
            file.Write("head", 4);
            int sourceError = -1;
            EXPECT_EQ(file.WriteFromFile(hSource, range.offset, range.count, sourceError), range.copied);
            EXPECT_EQ(sourceError, 0);
            EXPECT_TRUE(file.Commit());
            const std::string expected = "head" + source.substr(range.offset, range.copied);
            EXPECT_EQ(toFifo ? reader->Finish() : ReadFileText(target), expected);
            EXPECT_EQ(::lseek(hSource, 0, SEEK_CUR), 0);
        }
    }
    ::close(hSource);
}

}  // namespace
