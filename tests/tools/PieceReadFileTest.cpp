#include "tools/PieceReadFile.h"

#include "tests/support/Files.h"
#include "tests/support/TemporaryFolder.h"

#include "platform/1-core/TaskRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPiece = 4096;

// Bytes that differ from piece to piece and within one, so that a piece
// read to the wrong place shows.
Bytes PatternOf(std::size_t nBytes)
{
    Bytes bytes(nBytes);
    for (std::size_t i = 0; i < nBytes; ++i)
        bytes[i] = static_cast<BYTE>((i * 7 + i / kPiece) & 0xff);
    return bytes;
}

// Reads a file as the BMP reader does: the peeked head, then the rest in
// one large read and whatever a later read still finds, through the piece
// reader with this many helpers; what came of each read.
struct CReads {
    Bytes head;
    UINT large = 0;
    Bytes bytes;
    UINT after = 0;
};
CReads ReadThrough(const std::string& path, std::size_t headBytes, std::size_t largeBytes, int helpers)
{
    CPieceReadFile file;
    CReads reads;
    if (!file.Open(path.c_str(), CFile::modeRead))
        return reads;
    file.Peek(headBytes);
    file.SetHelpers(helpers, kPiece);
    reads.head.resize(headBytes);
    reads.head.resize(file.Read(reads.head.data(), static_cast<UINT>(headBytes)));
    reads.bytes.resize(largeBytes);
    reads.large = file.Read(reads.bytes.data(), static_cast<UINT>(largeBytes));
    BYTE rest[64];
    reads.after = file.Read(rest, sizeof rest);
    return reads;
}

// Whatever the helpers and however many threads can be had, the large read
// hands out what a plain read would: every byte in its place, no more than
// the file holds, and the next read goes on after them.
TEST(PieceReadFileTest, LargeReadGivesWhatAPlainReadWould)
{
    dibtest::CTemporaryFolder folder("piece-read");
    ASSERT_TRUE(folder.IsValid());
    const std::string path = (folder.Path() / "in.bin").string();
    const struct {
        const char* name;
        std::size_t fileBytes;
        std::size_t largeBytes;
    } cases[] = {
        {"pieces to the end", 54 + 10 * kPiece, 10 * kPiece},
        {"a last piece in part", 54 + 10 * kPiece + 123, 10 * kPiece + 123},
        {"bytes left for the next read", 54 + 10 * kPiece + 40, 10 * kPiece},
        {"file ending inside a piece", 54 + 6 * kPiece + 17, 10 * kPiece},
        {"file ending on a piece's edge", 54 + 6 * kPiece, 10 * kPiece},
        {"file ending at the head", 54, 10 * kPiece},
        {"too small for pieces", 54 + 2 * kPiece - 1, 2 * kPiece - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes content = PatternOf(c.fileBytes);
        ASSERT_TRUE(WriteFileBytes(path, content));
        const std::size_t held = std::min(c.largeBytes, c.fileBytes - 54);
        const Bytes expected(content.begin() + 54, content.begin() + static_cast<std::ptrdiff_t>(54 + held));
        for (const int helpers : {0, 1, 3, 16}) {
            for (const int startsAllowed : {-1, 0, 1}) {
                SCOPED_TRACE(std::to_string(helpers) + " helpers, starts allowed " + std::to_string(startsAllowed));
                std::optional<CThreadStartRefusal> refusal;
                if (startsAllowed >= 0)
                    refusal.emplace(startsAllowed);
                const CReads reads = ReadThrough(path, 54, c.largeBytes, helpers);
                EXPECT_EQ(reads.head, Bytes(content.begin(), content.begin() + 54));
                ASSERT_EQ(reads.large, held);
                EXPECT_EQ(Bytes(reads.bytes.begin(), reads.bytes.begin() + static_cast<std::ptrdiff_t>(held)),
                          expected);
                EXPECT_EQ(reads.after, std::min<std::size_t>(64, c.fileBytes - 54 - held));
            }
        }
    }
}

}  // namespace
