#include "tools/ReadAlongside.h"

#include "dib/BmpFile.h"
#include "platform/1-core/Exception.h"

#include "tests/support/BmpBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A file that delivers its bytes up to nEnd, then ends there, or fails with
// EIO when bFails.
class CFileEndingAt : public CFile {
public:
    CFileEndingAt(const std::vector<BYTE>& bytes, std::size_t nEnd, bool bFails)
        : m_bytes(bytes), m_nEnd(std::min(nEnd, bytes.size())), m_bFails(bFails)
    {
    }
    UINT Read(void* lpBuf, UINT nCount) override
    {
        if (m_nPosition == m_nEnd && m_bFails && nCount > 0)
            AfxThrowFileException(CFileException::genericException, EIO);
        const std::size_t given = std::min<std::size_t>(nCount, m_nEnd - m_nPosition);
        std::memcpy(lpBuf, m_bytes.data() + m_nPosition, given);
        m_nPosition += given;
        return static_cast<UINT>(given);
    }

private:
    const std::vector<BYTE>& m_bytes;
    std::size_t m_nEnd;
    bool m_bFails;
    std::size_t m_nPosition = 0;
};

class CLentVector final : public CDibBitsMemory {
public:
    BYTE* LendBits(std::size_t nBytes) override
    {
        m_block.assign(nBytes, 0xEE);
        return m_block.data();
    }
    std::vector<BYTE> m_block;
};

// The bits read beside a reader of their rows end as ReadBmpFile ends on the
// same file, whether whole, short enough to be read with zeros, cut short or
// failing, before and after the first piece; rows are handed out only once
// they hold their bytes, and never where the read failed without them.
TEST(ReadAlongside, EndsAsTheWholeReadAndHandsOutOnlyRowsThatArrived)
{
    constexpr int kWidth = 1000;
    constexpr int kHeight = 500;
    constexpr std::size_t kStride = 3 * kWidth;
    const std::vector<BYTE> whole = BuildBmp(Picture24(kWidth, kHeight, 7));
    ASSERT_EQ(whole.size(), 54 + kStride * kHeight);
    constexpr std::size_t kPiece = 1024 * 1024;
    struct Case {
        const char* name;
        std::size_t end;
        bool fails;
        // The bottom row arrives: the first piece came whole.
        bool bottomArrives;
    };
    const Case cases[] = {
        {"whole", whole.size(), false, true},
        {"ten bytes short, read with zeros", whole.size() - 10, false, true},
        {"cut inside the first piece", 54 + kStride, false, false},
        {"cut one byte after the first piece", 54 + kPiece + 1, false, true},
        {"cut at the end of the first piece", 54 + kPiece, false, true},
        {"fails at the first bits", 54, true, false},
        {"fails after the first piece", 54 + kPiece, true, true},
        {"fails before the last byte", whole.size() - 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileEndingAt plainFile(whole, c.end, c.fails);
        CDibSkin plain;
        const CDibReadOutcome expected = ReadBmpFile(plain, plainFile);

        CFileEndingAt file(whole, c.end, c.fails);
        CLentVector lent;
        CDibSkin dib;
        dib.SetBitsMemory(&lent);
        const CDibReadOutcome headers = ReadBmpHeaders(dib, file);
        ASSERT_TRUE(headers.Succeeded());
        ASSERT_TRUE(dib.HoldsLentBits());
        CBitsReadAlongside alongside(dib, file, headers);
        ASSERT_TRUE(alongside.Start());
        EXPECT_EQ(alongside.WaitForRows(kHeight - 1, kHeight), c.bottomArrives);
        EXPECT_EQ(alongside.WaitForRows(0, 1), expected.Succeeded());
        EXPECT_TRUE(alongside.WaitForRows(3, 3)) << "no rows are always there";
        const CDibReadOutcome outcome = alongside.WaitForEnd();
        EXPECT_EQ(outcome.nResult, expected.nResult);
        EXPECT_EQ(outcome.nOsError, expected.nOsError);
        EXPECT_EQ(outcome.nFileBytesHeld, expected.nFileBytesHeld);
        EXPECT_EQ(outcome.nFileBytesNeeded, expected.nFileBytesNeeded);
        if (expected.Succeeded()) {
            EXPECT_EQ(std::memcmp(dib.m_pBits, plain.m_pBits, plain.m_dwImageBytes), 0);
        }
        // The headers stay for the reader of the rows until the caller
        // clears the image.
        EXPECT_EQ(dib.GetSizeInPixels().cy, kHeight);
    }
}

}  // namespace
