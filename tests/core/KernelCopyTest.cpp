// The copy of a range of one open file onto another: what lands in the
// target, and which side a failure is put down to, whether the kernel copies
// or the bytes go through the buffer.

#include "platform/1-core/KernelCopy.h"

#include "tests/support/Files.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The kind of descriptor a case copies onto. It decides how the target is opened, whether "head"
// is written to it first and how the result is read back.
enum class Target { file, readOnlyFile, pipe, full };

TEST(KernelCopyTest, RangeLandsAfterWhatWasWrittenAndFailuresNameTheirSide)
{
    dibtest::CTemporaryFolder folder("corvane-kernel-copy");
    ASSERT_TRUE(folder.IsValid());
    const std::string sourcePath = (folder.Path() / "source").string();
    const std::string targetPath = (folder.Path() / "target").string();
    std::string source(5000, '\0');
    // The i / 256 term shifts the pattern by one every 256 bytes, since i * 7 alone repeats there:
    // byte 0 is 0 and byte 256 is 1, so a copy from the wrong block shows.
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 7 + i / 256);
    ASSERT_TRUE(WriteFileText(sourcePath, source));

    // The copied count is what must arrive, not what was asked for: from offset 4990 a request for
    // 100 bytes yields the last 10, with no error on either side.
    const struct {
        const char* name;
        bool readableSource;
        Target target;
        std::uint64_t offset;
        std::uint64_t count;
        std::uint64_t copied;
        int sourceError;
        int targetError;
    } cases[] = {
        {"whole file", true, Target::file, 0, source.size(), source.size(), 0, 0},
        {"from an offset", true, Target::file, 5, 1000, 1000, 0, 0},
        {"past the source's end", true, Target::file, source.size() - 10, 100, 10, 0, 0},
        {"nothing", true, Target::file, 0, 0, 0, 0, 0},
        {"through the buffer into a pipe", true, Target::pipe, 3, 4000, 4000, 0, 0},
        {"source that cannot be read", false, Target::file, 0, 100, 0, EBADF, 0},
        {"target that cannot be written", true, Target::readOnlyFile, 0, 100, 0, 0, EBADF},
        {"target that is full", true, Target::full, 0, 100, 0, 0, ENOSPC},
    };
    bool bFullMissing = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only this case is left out; the others still run, and the skip is reported after them.
        if (c.target == Target::full && ::access("/dev/full", W_OK) != 0) {
            bFullMissing = true;
            continue;
        }
        // A write-only descriptor makes the source's reads fail with EBADF while the file itself
        // exists.
        const int hSource = ::open(sourcePath.c_str(), (c.readableSource ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        ASSERT_GE(hSource, 0) << std::strerror(errno);
        int hTarget = -1;
        int hPipeEnd = -1;
        switch (c.target) {
        case Target::file:
            hTarget = ::open(targetPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            break;
        case Target::readOnlyFile:
            hTarget = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
            break;
        // Nothing reads the pipe until the copy has returned, so "head" and the 4000 bytes must
        // fit in its buffer; a count beyond its capacity would block the test.
        case Target::pipe: {
            int ends[2] = {-1, -1};
            ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            hPipeEnd = ends[0];
            hTarget = ends[1];
            break;
        }
        case Target::full:
            hTarget = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            break;
        }
        ASSERT_GE(hTarget, 0) << std::strerror(errno);
        // This moves the target's offset to 4, so a copy that started at 0 would overwrite "head".
        // The other two targets refuse writes.
        if (c.target == Target::file || c.target == Target::pipe) {
            ASSERT_EQ(::write(hTarget, "head", 4), 4);
        }

        const CRangeCopy copy = CopyFileRange(hSource, c.offset, c.count, hTarget);
        EXPECT_EQ(copy.nCopied, c.copied);
        EXPECT_EQ(copy.nSourceError, c.sourceError) << std::strerror(copy.nSourceError);
        EXPECT_EQ(copy.nTargetError, c.targetError) << std::strerror(copy.nTargetError);
        // Seeking by 0 from the current position only reports it.
        EXPECT_EQ(::lseek(hSource, 0, SEEK_CUR), 0) << "the source's own offset moved";

        const std::string expected = "head" + source.substr(c.offset, c.copied);
        if (c.target == Target::file) {
            ::close(hTarget);
            EXPECT_EQ(ReadFileText(targetPath), expected);
        } else if (c.target == Target::pipe) {
            ::close(hTarget);
            std::string received;
            char buffer[1024];
            ssize_t got = 0;
            // The read returns 0 only because the write end was closed above; with it open the
            // loop would wait forever.
            while ((got = ::read(hPipeEnd, buffer, sizeof buffer)) > 0)
                received.append(buffer, static_cast<std::size_t>(got));
            EXPECT_EQ(received, expected);
            ::close(hPipeEnd);
        } else {
            ::close(hTarget);
        }
        ::close(hSource);
    }
    // The read-only case has the source file as its target too, so a stray write would show here.
    EXPECT_EQ(ReadFileText(sourcePath), source) << "the source changed";
    if (bFullMissing)
        GTEST_SKIP() << "/dev/full cannot be written here, so a full target was not tried";
}

}  // namespace
