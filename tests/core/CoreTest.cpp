// The services that need no window: files, exceptions, memory blocks,
// run-time classes and the message-box sink.

#include "platform/1-core/Exception.h"
#include "platform/1-core/File.h"
#include "platform/1-core/GlobalMemory.h"
#include "platform/1-core/MessageBox.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

class CShape : public CObject {
    DECLARE_DYNCREATE(CShape)
};
IMPLEMENT_DYNCREATE(CShape, CObject)

class CCircle : public CShape {
    DECLARE_DYNCREATE(CCircle)
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

TEST(RuntimeClass, IsFoundByNameAndCreatesItsObjects)
{
    const CRuntimeClass* pClass = CRuntimeClass::FromName("CCircle");
    ASSERT_EQ(pClass, RUNTIME_CLASS(CCircle));
    EXPECT_EQ(pClass->m_pBaseClass, RUNTIME_CLASS(CShape));
    EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);

    CObject* pObject = pClass->CreateObject();
    EXPECT_TRUE(pObject->IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_TRUE(pObject->IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(pObject->IsKindOf(RUNTIME_CLASS(CObject)));
    delete pObject;

    CShape shape;
    EXPECT_FALSE(shape.IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_EQ(RUNTIME_CLASS(CFileException)->m_pfnCreateObject, nullptr);
}

TEST(File, OpenWithoutExceptionObjectOnlyReturnsFalse)
{
    CFile file;
    EXPECT_FALSE(file.Open("/nonexistent/corvane/file", CFile::modeRead));
    CFileException error;
    EXPECT_FALSE(file.Open("/nonexistent/corvane/file", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ENOENT);
}

// Reading or writing a file whose opening failed raises a file exception,
// which the image's reader and writer rely on to report the failure.
TEST(File, ReadAndWriteOnAFileThatIsNotOpenThrow)
{
    CFile file;
    char buffer[4];
    for (bool writing : {false, true}) {
        CFileException* pCaught = nullptr;
        try {
            if (writing)
                file.Write("abcd", 4);
            else
                file.Read(buffer, 4);
        } catch (CFileException* pException) {
            pCaught = pException;
        }
        ASSERT_NE(pCaught, nullptr);
        EXPECT_NE(pCaught->m_cause, CFileException::diskFull);
        pCaught->Delete();
    }
}

// A file object gives its descriptor back when it goes, so that a program
// that opens and saves all day does not run out of them. The system hands out
// the lowest free descriptor, which shows whether it came back.
TEST(File, DestroyedFileGivesItsDescriptorBack)
{
    const int probe = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(probe, 0);
    ::close(probe);
    {
        CFile file;
        ASSERT_TRUE(file.Open("/dev/null", CFile::modeRead));
    }
    const int next = ::open("/dev/null", O_RDONLY);
    EXPECT_EQ(next, probe);
    ::close(next);
}

TEST(File, WriteToAFullDiskThrowsDiskFull)
{
    CFile full;
    ASSERT_TRUE(full.Open("/dev/full", CFile::modeWrite));
    int cause = -1;
    try {
        full.Write("x", 1);
    } catch (CFileException* pException) {
        cause = pException->m_cause;
        pException->Delete();
    }
    EXPECT_EQ(cause, CFileException::diskFull);
    EXPECT_EQ(cause, 13);
}

TEST(File, ReadDeliversWhatTheFileHolds)
{
    char name[] = "/tmp/corvane-core-XXXXXX";
    int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        CFile out;
        ASSERT_TRUE(out.Open(name, CFile::modeCreate | CFile::modeWrite));
        out.Write("hello", 5);
    }
    CFile in;
    ASSERT_TRUE(in.Open(name, CFile::modeRead));
    char buffer[16] = {};
    EXPECT_EQ(in.Read(buffer, 3), 3u);
    EXPECT_EQ(in.Read(buffer + 3, 10), 2u);
    EXPECT_EQ(in.Read(buffer, 10), 0u);
    EXPECT_STREQ(buffer, "hello");
    in.Close();
    EXPECT_FALSE(in.IsOpen());

    {
        CFile truncate;
        ASSERT_TRUE(truncate.Open(name, CFile::modeCreate | CFile::modeWrite));
    }
    ASSERT_TRUE(in.Open(name, CFile::modeRead));
    EXPECT_EQ(in.Read(buffer, 10), 0u) << "modeCreate cuts an existing file to length 0";
    std::remove(name);
}

TEST(File, ErrnoMapsToTheReportedCause)
{
    EXPECT_EQ(CFileException::OsErrorToCause(ENOSPC), CFileException::diskFull);
    EXPECT_EQ(CFileException::OsErrorToCause(ENOENT), CFileException::fileNotFound);
    EXPECT_EQ(CFileException::OsErrorToCause(EACCES), CFileException::accessDenied);
    // The file size limit leaves no room, like a full disk; m_lOsError tells them apart.
    EXPECT_EQ(CFileException::OsErrorToCause(EFBIG), CFileException::diskFull);
}

// The image's writer tells a full disk from other write errors by the cause
// alone, so every errno that means "no room" must come out as diskFull.
TEST(File, EveryErrnoThatMeansNoRoomIsADiskFull)
{
    struct Case {
        int osError;
        int cause;
    };
    const Case cases[] = {
        {ENOSPC, CFileException::diskFull},     {EFBIG, CFileException::diskFull},
        {EDQUOT, CFileException::diskFull},     {EIO, CFileException::hardIO},
        {EISDIR, CFileException::accessDenied}, {EROFS, CFileException::accessDenied},
        {ENOTDIR, CFileException::badPath},     {0, CFileException::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileException::OsErrorToCause(c.osError), c.cause) << std::strerror(c.osError);
}

// A folder opens for reading, but reading it fails: that is an exception with
// its cause, never a short read that would pass for the end of the file.
TEST(File, ReadErrorThrowsItsCauseWhereTheEndOfAFileReturnsZero)
{
    const dibtest::CTemporaryFolder folder("corvane-core");
    ASSERT_TRUE(folder.IsValid());
    const std::string emptyName = (folder.Path() / "empty").string();
    {
        CFile empty;
        ASSERT_TRUE(empty.Open(emptyName.c_str(), CFile::modeCreate | CFile::modeWrite));
    }
    char buffer[8];
    CFile file;
    ASSERT_TRUE(file.Open(emptyName.c_str(), CFile::modeRead));
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);

    ASSERT_TRUE(file.Open(folder.Path().c_str(), CFile::modeRead));
    CFileException* pCaught = nullptr;
    try {
        file.Read(buffer, sizeof buffer);
    } catch (CFileException* pException) {
        pCaught = pException;
    }
    ASSERT_NE(pCaught, nullptr);
    EXPECT_EQ(pCaught->m_lOsError, EISDIR);
    EXPECT_EQ(pCaught->m_cause, CFileException::accessDenied);
    pCaught->Delete();
    file.Close();
}

// The working folder goes in front of a relative path, "." and empty parts
// go, and ".." stays where it was: through a link it does not undo the part
// before it. Bytes that are not UTF-8 come back as they were.
TEST(FullPath, IsAbsoluteAndDropsOnlyWhatCannotChangeTheFile)
{
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = std::string(cwd) == "/" ? "" : cwd;
    struct Case {
        const char* pszGiven;
        std::string expected;
    };
    const Case cases[] = {
        {"/a/b/c.bmp", "/a/b/c.bmp"},
        {"/a/./b//c.bmp", "/a/b/c.bmp"},
        {"/a/b/", "/a/b"},
        {"/a/link/../c.bmp", "/a/link/../c.bmp"},
        {"c.bmp", here + "/c.bmp"},
        {"./c.bmp", here + "/c.bmp"},
        {"../c.bmp", here + "/../c.bmp"},
        {"/a/\xff\xfe.bmp", "/a/\xff\xfe.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszGiven);
        EXPECT_EQ(AfxGetFullPath(c.pszGiven), c.expected);
    }
}

TEST(GlobalMemory, BlocksLockToTheirBytes)
{
    HGLOBAL hBlock = GlobalAlloc(GMEM_FIXED, 64);
    ASSERT_NE(hBlock, nullptr);
    EXPECT_EQ(GlobalSize(hBlock), 64u);
    auto* bytes = static_cast<BYTE*>(GlobalLock(hBlock));
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, 0xAB, 64);
    EXPECT_FALSE(GlobalUnlock(hBlock));
    EXPECT_EQ(GlobalFree(hBlock), nullptr);

    HGLOBAL hZeroed = GlobalAlloc(GMEM_DDESHARE | GMEM_ZEROINIT, 16);
    auto* zeroed = static_cast<BYTE*>(GlobalLock(hZeroed));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(zeroed[i], 0);
    GlobalUnlock(hZeroed);
    GlobalFree(hZeroed);

    HGLOBAL hEmpty = GlobalAlloc(GMEM_FIXED, 0);
    EXPECT_NE(hEmpty, nullptr);
    GlobalFree(hEmpty);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, std::size_t(1) << 50), nullptr);
}

TEST(MessageBoxSink, ReceivesBothKindsOfBoxAndIsRestored)
{
    std::vector<CMessageBoxRequest> boxes;
    MessageBoxSink previous = SetMessageBoxSink([&](const CMessageBoxRequest& request) {
        boxes.push_back(request);
        return IDNO;
    });
    EXPECT_EQ(MessageBox(nullptr, "Load an image first", "Error", MB_OK), IDNO);
    AfxSetAppName("Corvane");
    EXPECT_EQ(AfxMessageBox("Write error"), IDNO);
    SetMessageBoxSink(previous);

    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Load an image first");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[1].text, "Write error");
    EXPECT_EQ(boxes[1].caption, "Corvane");
    EXPECT_EQ(boxes[1].type, MB_OK);
}

// An empty sink puts the default back: it writes "caption: text" to stderr
// and answers with the first button, Yes for a question.
TEST(MessageBoxSink, EmptySinkRestoresTheDefaultOnStderr)
{
    MessageBoxSink previous = SetMessageBoxSink([](const CMessageBoxRequest&) { return IDCANCEL; });
    SetMessageBoxSink(nullptr);
    ::testing::internal::CaptureStderr();
    const int nQuestion = MessageBox(nullptr, "Save changes?", "Corvane", MB_YESNOCANCEL);
    const int nNote = MessageBox(nullptr, "Load an image first", "Error", MB_OK);
    const std::string written = ::testing::internal::GetCapturedStderr();
    SetMessageBoxSink(previous);
    EXPECT_EQ(nQuestion, IDYES);
    EXPECT_EQ(nNote, IDOK);
    EXPECT_EQ(written, "Corvane: Save changes?\nError: Load an image first\n");
}

}  // namespace
