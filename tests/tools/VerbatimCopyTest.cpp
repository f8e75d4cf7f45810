// The judgement behind corvane-apply --runs 0's copy: a file is copied as it
// is exactly when reading it and writing it back gives its very bytes, and
// it is a picture corvane-apply takes.

#include "tools/VerbatimCopy.h"

#include "CorvaneApplyFixture.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class VerbatimCopyTest : public CorvaneApplyTest {
protected:
    // Whether corvane-apply --runs 0 the long way (the file read and written
    // back) gives the file's own bytes. A file that reads as a picture
    // without pixels is refused, not written. A length that differs settles
    // it before the write, which for a short file that declares a huge
    // picture would be large.
    bool WrittenBackIsTheSame(const std::string& path) const
    {
        CDibSkin dib;
        {
            CFile in;
            if (!in.Open(path.c_str(), CFile::modeRead) || !dib.Read(&in))
                return false;
        }
        const CSize size = dib.GetSizeInPixels();
        if (size.cx == 0 || size.cy == 0 ||
            14 + GetDibHeaderBytesToWrite(dib) + dib.m_dwImageBytes != fs::file_size(path))
            return false;
        const std::string out = Path("written-back.bmp");
        CFile file;
        if (!file.Open(out.c_str(), CFile::modeWrite | CFile::modeCreate) || !dib.Write(&file))
            return false;
        file.Close();
        return ReadFileBytes(out) == ReadFileBytes(path);
    }

    // The judgement must be the reader's and writer's own.
    void ExpectJudgedAsTheRoundTrip(const std::string& path, bool expectCopy)
    {
        const bool same = WrittenBackIsTheSame(path);
        EXPECT_EQ(same, expectCopy) << "the fixture is not what it claims";
        const int hFile = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(hFile, 0);
        std::uint64_t pixels = 0;
        EXPECT_EQ(IsWrittenBackAsItIs(hFile, fs::file_size(path), &pixels), same);
        ::close(hFile);
        if (same) {
            const CSize size = ReadDib(path)->GetSizeInPixels();
            EXPECT_EQ(pixels, static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(size.cx))) *
                                  static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(size.cy))));
        }
    }

    // The bytes that the image's own Write makes of a recipe, which are
    // written back as they are.
    Bytes Canonical(const BmpRecipe& recipe) const
    {
        const std::string path = Path("recipe.bmp");
        WriteFileBytes(path, BuildBmp(recipe));
        const std::string out = Path("canonical.bmp");
        WriteDib(*ReadDib(path), out);
        return ReadFileBytes(out);
    }
};

void Put32(Bytes& bytes, std::size_t offset, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

TEST_F(VerbatimCopyTest, CopiesExactlyWhatIsWrittenBackAsItIs)
{
    const Bytes plain = Canonical(Plain24(5, 3));
    ASSERT_FALSE(plain.empty());
    auto edited = [&](auto edit) {
        Bytes bytes = plain;
        edit(bytes);
        return bytes;
    };
    BmpRecipe rle = Indexed8(4, 2, 256);
    rle.compression = BI_RLE8;
    BmpRecipe bitfields = Masked32(3, 3, BI_BITFIELDS, 12);
    BmpRecipe gap = Plain24(5, 3);
    gap.gapBytes = 4;
    BmpRecipe topDown = Plain24(5, -3);
    BmpRecipe noWidth = Plain24(0, 3);
    BmpRecipe newerHeader = Plain24(5, 3);
    newerHeader.infoSize = 108;
    BmpRecipe manyColors = Plain24(2, 2);
    manyColors.clrUsed = 300;
    manyColors.colorEntries = 300;
    const struct {
        const char* name;
        Bytes bytes;
        bool copied;
    } cases[] = {
        {"24-bit as written", plain, true},
        {"8-bit with 256 colours as written", Canonical(Indexed8(5, 3, 256)), true},
        {"8-bit with 16 colours used as written", Canonical(Indexed8(7, 2, 16, 16)), true},
        {"32-bit with masks as written", Canonical(bitfields), true},
        {"300 colours before 24-bit bits as written", Canonical(manyColors), true},
        {"reserved words", BuildBmp(Plain24(5, 3)), false},
        {"a byte after the bits", edited([](Bytes& b) { b.push_back(0); }), false},
        {"one byte short", edited([](Bytes& b) { b.pop_back(); }), false},
        {"bfSize one more", edited([](Bytes& b) { Put32(b, 2, static_cast<DWORD>(b.size() + 1)); }), false},
        {"biSizeImage beyond the file", edited([](Bytes& b) { Put32(b, 34, 1000); }), false},
        {"bits offset inside the info header", edited([](Bytes& b) { Put32(b, 10, 40); }), false},
        {"RLE8 whose size the reader fills in", edited([&](Bytes& b) { b = BuildBmp(rle); }), false},
        {"gap before the bits", BuildBmp(gap), false},
        {"top-down", BuildBmp(topDown), false},
        {"no width", BuildBmp(noWidth), false},
        {"108-byte header", BuildBmp(newerHeader), false},
        {"fourteen bytes", Bytes(plain.begin(), plain.begin() + 14), false},
        {"empty", Bytes(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.bytes;
        // BuildBmp's reserved words would hide every other difference.
        if (bytes.size() >= 10 && std::string(c.name) != "reserved words")
            std::fill(bytes.begin() + 6, bytes.begin() + 10, 0);
        const std::string path = Path("case.bmp");
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        ExpectJudgedAsTheRoundTrip(path, c.copied);
    }
}

// Hostile and odd headers of every kind: the judgement still matches the
// reader and writer, whatever it decides.
TEST_F(VerbatimCopyTest, BmpSuiteIsJudgedAsTheRoundTrip)
{
    const fs::path suite = fs::path(CORVANE_SHARED_DIR) / "bmpsuite";
    if (!fs::is_directory(suite))
        GTEST_SKIP() << "the BMP suite is not in " << suite;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(suite)) {
        if (entry.path().extension() != ".bmp")
            continue;
        SCOPED_TRACE(entry.path().string());
        ExpectJudgedAsTheRoundTrip(entry.path().string(), WrittenBackIsTheSame(entry.path().string()));
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
