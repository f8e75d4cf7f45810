// The document's PNG, JPEG and TIFF files: opened upright by content, saved in
// their own format with what they carry, saved under a new name in the
// format the name names, and refused where a format cannot hold the picture.

#include "DocTestFixture.h"

#include "codecs/CodecOutcomeText.h"
#include "codecs/ExifOrientation.h"
#include "codecs/JpegCodec.h"
#include "codecs/PictureFile.h"
#include "codecs/PngCodec.h"
#include "codecs/SixteenBitChange.h"
#include "codecs/TiffCodec.h"
#include "dib/PlainDib.h"

#include "tests/support/MemoryByteSource.h"
#include "tests/support/PictureMetadata.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <unistd.h>

namespace {

constexpr std::uint32_t kWidth = 24;
constexpr std::uint32_t kHeight = 16;
constexpr int kCameraQuality = 83;

// A picture as a camera stores it: every pixel its own colour where the
// format keeps it (blocks of one colour for JPEG), an orientation, a
// profile, and for PNG an alpha plane.
struct CStoredPicture {
    CDibSkin dib;
    CPictureExtras extras;
};

void MakeStored(PictureFormat format, std::uint16_t orientation, CStoredPicture& stored)
{
    ASSERT_TRUE(AllocatePlain24BitDib(stored.dib, kWidth, kHeight));
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            BYTE* pPixel = Plain24BitRowFromTop(stored.dib, y) + 3 * x;
            const bool bLossy = format == PictureFormat::Jpeg;
            pPixel[0] = static_cast<BYTE>(bLossy ? (x < kWidth / 2 ? 30 : 220) : 7 * x + y);
            pPixel[1] = static_cast<BYTE>(bLossy ? 128 : 3 * y + 11);
            pPixel[2] = static_cast<BYTE>(bLossy ? (x < kWidth / 2 ? 220 : 30) : 250 - 5 * x);
        }
    stored.extras.exif = ExifWithOrientation(orientation);
    stored.extras.icc = MinimalIccProfile();
    if (format == PictureFormat::Png)
        for (std::uint32_t i = 0; i < kWidth * kHeight; ++i)
            stored.extras.alpha.push_back(static_cast<std::uint8_t>(i * 5));
}

Bytes EncodeStored(PictureFormat format, const CStoredPicture& stored)
{
    Bytes bytes;
    EXPECT_TRUE(EncodePictureFile(format, stored.dib, stored.extras, kCameraQuality, bytes).Succeeded());
    return bytes;
}

// A file as it is, without turning: what a save wrote.
struct CWrittenPicture {
    std::optional<PictureFormat> format;
    CDibSkin dib;
    CPictureExtras extras;
};

void ReadWritten(const CString& path, CWrittenPicture& written)
{
    const Bytes bytes = ReadFileBytes(path);
    written.format = FormatOfContent(bytes.data(), bytes.size());
    ASSERT_TRUE(written.format.has_value()) << path;
    if (*written.format == PictureFormat::Bmp) {
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeRead));
        ASSERT_TRUE(written.dib.Read(&file));
        return;
    }
    CMemorySource source(bytes);
    CCodecOutcome outcome;
    if (*written.format == PictureFormat::Png)
        outcome = DecodePng(source, CDecodeLimits(), written.dib, written.extras);
    else if (*written.format == PictureFormat::Jpeg)
        outcome = DecodeJpeg(source, CDecodeLimits(), written.dib, written.extras);
    else
        outcome = DecodeTiff(source, CDecodeLimits(), written.dib, written.extras);
    ASSERT_TRUE(outcome.Succeeded()) << DescribeCodecOutcome(outcome);
}

class DocPictureFormatsTest : public DocTest {
protected:
    // Writes the stored picture under the name; the upright bits and alpha
    // that opening it must give.
    CString WritePicture(const char* pszName, PictureFormat format, std::uint16_t orientation, Bytes& uprightBits,
                         std::vector<std::uint8_t>& uprightAlpha)
    {
        CStoredPicture stored;
        MakeStored(format, orientation, stored);
        const CString path = WriteFile(pszName, EncodeStored(format, stored));
        // JPEG's own loss is taken from the file itself.
        CWrittenPicture asStored;
        ReadWritten(path, asStored);
        uprightAlpha = asStored.extras.alpha;
        EXPECT_TRUE(TurnPixelsUpright(asStored.dib, uprightAlpha, orientation));
        uprightBits = BitsOf(asStored.dib);
        return path;
    }

    std::vector<CString> BoxTexts() const
    {
        std::vector<CString> texts;
        for (const CMessageBoxRequest& box : m_boxes)
            texts.push_back(box.text);
        return texts;
    }
};

struct OwnFormatCase {
    const char* name;
    PictureFormat format;
};

// Opened by File>Open, a camera's picture stored sideways is shown upright;
// Save writes it back in its own format, upright, with its EXIF saying 1,
// its profile, a PNG's alpha and a JPEG's own quality; Undo and Save give
// the upright picture back, and so does the framework's save. A file named
// as another format is still written in its own.
TEST_F(DocPictureFormatsTest, SaveWritesTheOpenedFileInItsOwnFormatUprightWithWhatItCarries)
{
    const OwnFormatCase cases[] = {
        {"camera.png", PictureFormat::Png},
        {"camera.jpg", PictureFormat::Jpeg},
        {"misnamed.bmp", PictureFormat::Jpeg},
    };
    ASSERT_TRUE(StartApp());
    for (const OwnFormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes upright;
        std::vector<std::uint8_t> alpha;
        const CString path = WritePicture(c.name, c.format, 6, upright, alpha);
        m_boxes.clear();
        OpenThroughDialog(path);
        EXPECT_TRUE(m_boxes.empty()) << (m_boxes.empty() ? "" : m_boxes[0].text);
        ASSERT_TRUE(Doc()->HoldsPixels());
        EXPECT_EQ(Doc()->m_eFormat, c.format);
        EXPECT_EQ(Doc()->m_pDib->GetSizeInPixels(), CSize(kHeight, kWidth));
        EXPECT_EQ(Bits(), upright);
        EXPECT_EQ(Doc()->m_extras.alpha, alpha);
        EXPECT_EQ(Doc()->m_extras.exif, ExifWithOrientation(1));

        const Bytes applied = Apply(0x5A);
        EXPECT_TRUE(Run(ID_FILE_SAVE));
        EXPECT_TRUE(m_boxes.empty()) << (m_boxes.empty() ? "" : m_boxes[0].text);
        EXPECT_FALSE(Doc()->IsModified());
        CWrittenPicture written;
        ReadWritten(path, written);
        EXPECT_EQ(written.format, c.format);
        EXPECT_EQ(written.dib.GetSizeInPixels(), CSize(kHeight, kWidth));
        EXPECT_EQ(written.extras.exif, ExifWithOrientation(1));
        EXPECT_EQ(written.extras.icc, MinimalIccProfile());
        EXPECT_EQ(written.extras.alpha, alpha);
        if (c.format == PictureFormat::Png) {
            EXPECT_EQ(BitsOf(written.dib), applied);
        } else {
            EXPECT_EQ(written.extras.nJpegQuality, kCameraQuality);
        }

        EXPECT_TRUE(Run(ID_EDIT_UNDO));
        EXPECT_EQ(Bits(), upright);
        EXPECT_TRUE(Run(ID_FILE_SAVE));
        CWrittenPicture undone;
        ReadWritten(path, undone);
        EXPECT_EQ(undone.format, c.format);
        if (c.format == PictureFormat::Png) {
            EXPECT_EQ(BitsOf(undone.dib), upright);
        }
        EXPECT_EQ(undone.extras.alpha, alpha);

        // So does the framework's save, from the question before leaving.
        Apply(0x6B);
        m_boxAnswers = {IDYES};
        EXPECT_TRUE(Doc()->SaveModified());
        CWrittenPicture left;
        ReadWritten(path, left);
        EXPECT_EQ(left.format, c.format);
        EXPECT_EQ(left.extras.exif, ExifWithOrientation(1));
    }
}

struct SaveAsCase {
    const char* name;
    PictureFormat format;
};

// Save As writes the format of the name given, whatever the picture came
// from; that file, in that format, is then the document's own for Save and
// the question before closing.
TEST_F(DocPictureFormatsTest, SaveAsWritesTheFormatOfTheNameGivenAndThatBecomesTheDocumentsOwn)
{
    const SaveAsCase cases[] = {
        {"copy.png", PictureFormat::Png}, {"copy.BMP", PictureFormat::Bmp},  {"copy.jpeg", PictureFormat::Jpeg},
        {"copy", PictureFormat::Bmp},     {"copy.tif", PictureFormat::Tiff}, {"again.jpg", PictureFormat::Jpeg},
    };
    Bytes upright;
    std::vector<std::uint8_t> alpha;
    const CString opened = WritePicture("camera.jpg", PictureFormat::Jpeg, 6, upright, alpha);
    const Bytes openedFile = ReadFileBytes(opened);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(opened);
    for (const SaveAsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes applied = Apply(0x33);
        m_boxes.clear();
        m_fileAnswers = {PathOf(c.name)};
        EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
        EXPECT_TRUE(m_boxes.empty()) << (m_boxes.empty() ? "" : m_boxes[0].text);
        // The dialog completes a name without an extension with "bmp".
        const CString path = Doc()->m_strPath;
        EXPECT_EQ(path, PathOf(c.name) + (std::string(c.name) == "copy" ? ".bmp" : ""));
        EXPECT_EQ(Doc()->m_eFormat, c.format);
        CWrittenPicture written;
        ReadWritten(path, written);
        EXPECT_EQ(written.format, c.format);
        EXPECT_EQ(written.dib.GetSizeInPixels(), CSize(kHeight, kWidth));
        if (c.format != PictureFormat::Jpeg) {
            EXPECT_EQ(BitsOf(written.dib), applied);
        }
        // A TIFF file carries no EXIF block; its orientation is its own tag.
        if (c.format == PictureFormat::Png || c.format == PictureFormat::Jpeg) {
            EXPECT_EQ(written.extras.exif, ExifWithOrientation(1));
        }
        if (c.format != PictureFormat::Bmp) {
            EXPECT_EQ(written.extras.icc, MinimalIccProfile());
        }

        // The question before closing, answered Yes, writes the same format.
        const Bytes again = Apply(0x44);
        m_boxAnswers = {IDYES};
        EXPECT_TRUE(Doc()->SaveModified());
        CWrittenPicture saved;
        ReadWritten(path, saved);
        EXPECT_EQ(saved.format, c.format);
        if (c.format != PictureFormat::Jpeg) {
            EXPECT_EQ(BitsOf(saved.dib), again);
        }
    }
    EXPECT_EQ(ReadFileBytes(opened), openedFile);
}

// The framework's own save, from the question before closing, writes the
// document's file in its format, and a name it asked for after File New in
// the format of that name.
TEST_F(DocPictureFormatsTest, TheFrameworksSaveWritesTheDocumentsFormat)
{
    Bytes upright;
    std::vector<std::uint8_t> alpha;
    const CString path = WritePicture("camera.jpg", PictureFormat::Jpeg, 6, upright, alpha);
    ASSERT_TRUE(StartApp({path}));
    ASSERT_EQ(Doc()->m_eFormat, PictureFormat::Jpeg);
    EXPECT_EQ(Bits(), upright);
    Apply(0x21);
    m_boxAnswers = {IDNO};
    EXPECT_TRUE(Run(ID_FILE_NEW));
    const Bytes applied = Apply(0x12);
    const CString chosen = PathOf("chosen.png");
    m_boxAnswers = {IDYES};
    m_fileAnswers = {chosen};
    EXPECT_TRUE(Doc()->SaveModified());
    CWrittenPicture written;
    ReadWritten(chosen, written);
    EXPECT_EQ(written.format, PictureFormat::Png);
    EXPECT_EQ(BitsOf(written.dib), applied);
    EXPECT_EQ(Doc()->m_eFormat, PictureFormat::Png);

    Apply(0x18);
    m_boxes.clear();
    m_boxAnswers = {IDYES};
    Run(ID_APP_EXIT);
    EXPECT_EQ(Frame(), nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<CString>{"Save changes to " + chosen + "?"});
    CWrittenPicture closed;
    ReadWritten(chosen, closed);
    EXPECT_EQ(closed.format, PictureFormat::Png);
}

// The recent-file list opens a PNG as File>Open does, and a BMP opened after
// it carries nothing of the PNG's: Save writes each in its own format.
TEST_F(DocPictureFormatsTest, RecentFileListOpensEachFileInItsOwnFormat)
{
    Bytes upright;
    std::vector<std::uint8_t> alpha;
    const CString png = WritePicture("camera.png", PictureFormat::Png, 8, upright, alpha);
    const CString bmp = WriteBmp("plain.bmp", Picture24(3, 2, 6));
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(png);
    OpenThroughDialog(bmp);
    ASSERT_EQ((*m_pApp->GetRecentFileList())[1], png);

    EXPECT_TRUE(Run(ID_FILE_MRU_FILE2));
    EXPECT_EQ(Doc()->m_strPath, png);
    EXPECT_EQ(Doc()->m_eFormat, PictureFormat::Png);
    EXPECT_EQ(Bits(), upright);
    EXPECT_EQ(Doc()->m_extras.alpha, alpha);
    const Bytes applied = Apply(0x77);
    EXPECT_TRUE(Run(ID_FILE_SAVE));
    CWrittenPicture written;
    ReadWritten(png, written);
    EXPECT_EQ(written.format, PictureFormat::Png);
    EXPECT_EQ(BitsOf(written.dib), applied);
    EXPECT_EQ(written.extras.alpha, alpha);
    EXPECT_EQ(written.extras.exif, ExifWithOrientation(1));

    EXPECT_TRUE(Run(ID_FILE_MRU_FILE2));
    EXPECT_EQ(Doc()->m_strPath, bmp);
    EXPECT_EQ(Doc()->m_eFormat, PictureFormat::Bmp);
    EXPECT_TRUE(Doc()->m_extras.alpha.empty());
    EXPECT_TRUE(Doc()->m_extras.exif.empty());
    const Bytes appliedBmp = Apply(0x11);
    EXPECT_TRUE(Run(ID_FILE_SAVE));
    EXPECT_EQ(FileBits(bmp), appliedBmp);
}

// Transparency has no place in a JPEG or BMP file: the save says so before
// anything is written, no file comes into being, an existing one keeps its
// bytes, and the document stays changed and its own file's.
TEST_F(DocPictureFormatsTest, FormatThatCannotHoldTransparencyIsRefusedBeforeWriting)
{
    Bytes upright;
    std::vector<std::uint8_t> alpha;
    const CString opened = WritePicture("clear.png", PictureFormat::Png, 1, upright, alpha);
    const CString existing = WriteFile("existing.bmp", BuildBmp(Picture24(2, 2, 9)));
    const Bytes existingBytes = ReadFileBytes(existing);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(opened);
    Apply(0x0F);
    for (const char* pszName : {"clear.jpg", "clear.bmp", "existing.bmp"}) {
        SCOPED_TRACE(pszName);
        const CString target = PathOf(pszName);
        const bool bExists = std::filesystem::exists(target.c_str());
        m_boxes.clear();
        m_fileAnswers = {target};
        // The dialog's question about replacing, then the refusal.
        m_boxAnswers = {IDYES};
        EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
        ASSERT_FALSE(m_boxes.empty());
        const CString& refusal = m_boxes.back().text;
        EXPECT_NE(refusal.find("transparency"), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(pszName), std::string::npos) << refusal;
        EXPECT_EQ(std::filesystem::exists(target.c_str()), bExists);
        EXPECT_EQ(Doc()->m_strPath, opened);
        EXPECT_EQ(Doc()->m_eFormat, PictureFormat::Png);
        EXPECT_TRUE(Doc()->IsModified());
    }
    EXPECT_EQ(ReadFileBytes(existing), existingBytes);
    m_boxes.clear();
    EXPECT_TRUE(Run(ID_FILE_SAVE));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(Doc()->IsModified());
}

// A picture that cannot be read says why in the codec's words and leaves an
// empty picture, never the BMP reader's message; one that declares far more
// pixels than its bytes can hold is refused by the limits corvane-apply
// reads with, before anything is allocated for it.
TEST_F(DocPictureFormatsTest, UnreadablePictureSaysWhyInItsFormatsWords)
{
    Bytes upright;
    std::vector<std::uint8_t> alpha;
    const Bytes jpeg = ReadFileBytes(WritePicture("whole.jpg", PictureFormat::Jpeg, 6, upright, alpha));
    const Bytes png = ReadFileBytes(WritePicture("whole.png", PictureFormat::Png, 1, upright, alpha));
    Bytes huge = jpeg;
    // The frame header: height, then width, behind the marker, its length
    // and the sample precision.
    std::size_t frame = 2;
    while (frame + 9 < huge.size() && !(huge[frame] == 0xFF && huge[frame + 1] == 0xC0))
        ++frame;
    ASSERT_LT(frame + 9, huge.size());
    for (std::size_t at : {frame + 5, frame + 7}) {
        huge[at] = 0x27;
        huge[at + 1] = 0x10;
    }
    struct Unreadable {
        const char* pszName;
        Bytes bytes;
        const char* pszFormat;
        std::string reason;
    };
    // Cut at half, the PNG ends inside its profile's chunk, whose length
    // stands just before its type.
    const auto profile = std::search(png.begin(), png.end(), std::begin("iCCP"), std::end("iCCP") - 1);
    ASSERT_GE(profile - png.begin(), 12);
    ASSERT_LT(profile - png.begin(), static_cast<std::ptrdiff_t>(png.size() / 2));
    const std::uint32_t profileBytes = (std::uint32_t{profile[-4]} << 24) | (std::uint32_t{profile[-3]} << 16) |
                                       (std::uint32_t{profile[-2]} << 8) | profile[-1];
    ASSERT_GT(profile - png.begin() + 4 + profileBytes, png.size() / 2);
    const Unreadable cases[] = {
        {"cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3), "JPEG",
         "the file ends before its image data does"},
        {"cut.png", Bytes(png.begin(), png.begin() + png.size() / 2), "PNG",
         "the file ends inside its iCCP chunk, which declares " + std::to_string(profileBytes) + " bytes"},
        // Cut in the image data, short of the end chunk and the data's
        // checksum.
        {"cut-data.png", Bytes(png.begin(), png.end() - 12 - 4 - 1), "PNG", "the file ends before its image data does"},
        {"huge.jpg", huge, "JPEG",
         "the image declares 10000 x 10000 pixels, far more than a file of " + std::to_string(huge.size()) +
             " bytes can hold: beyond 33554432 pixels, each byte past the first 1048576 holds at most 128"},
    };
    ASSERT_TRUE(StartApp());
    for (const Unreadable& c : cases) {
        SCOPED_TRACE(c.pszName);
        const CString path = WriteFile(c.pszName, c.bytes);
        m_boxes.clear();
        OpenThroughDialog(path);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, "Cannot open \"" + path + "\" as a " + c.pszFormat + " image: " + c.reason + ".");
        EXPECT_FALSE(Doc()->HoldsPixels());
        EXPECT_TRUE(Doc()->m_extras.exif.empty());
        EXPECT_FALSE(Run(ID_EDIT_UNDO));
        m_boxes.clear();
        EXPECT_TRUE(Run(ID_FILE_SAVE));
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, "There is no file to save");
    }
}

// A picture of 8 or 16 bits per channel, every sample its own value, with
// a profile and a resolution; the 24-bit picture holds the 8-bit values of
// the 16-bit samples, as a reader gives them.
void MakeDeep(bool bSixteen, CStoredPicture& stored)
{
    ASSERT_TRUE(AllocatePlain24BitDib(stored.dib, kWidth, kHeight));
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x)
            for (std::uint32_t c = 0; c < 3; ++c) {
                // Values between the 8-bit steps, which only the 16-bit
                // rule keeps.
                const auto v16 = static_cast<std::uint16_t>(2711 * x + 1009 * y + 20011 * c + 97);
                Plain24BitRowFromTop(stored.dib, y)[3 * x + c] =
                    bSixteen ? EightBitOfSixteen(v16) : static_cast<BYTE>(v16 >> 8);
                if (bSixteen)
                    stored.extras.samples16.push_back(v16);
            }
    stored.extras.icc = MinimalIccProfile();
    stored.extras.resolution = CPictureResolution{CPictureResolution::perInch, 300, 240};
}

// The 16-bit samples that the 8-bit change from before to after gives.
std::vector<std::uint16_t> SixteenAfter(const std::vector<std::uint16_t>& before, const CDib& after)
{
    std::vector<std::uint16_t> samples;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t i = 0; i < 3 * kWidth; ++i) {
            const std::size_t at = std::size_t{y} * 3 * kWidth + i;
            samples.push_back(SixteenBitAfterChange(before.at(at), Plain24BitRowFromTop(after, y)[i]));
        }
    return samples;
}

// The bit depth that a PNG's header or a TIFF file's first directory
// states, read from the bytes themselves.
int StoredBitDepth(const Bytes& bytes)
{
    if (bytes.size() > 24 && bytes[1] == 'P')
        return bytes[24];
    CMemorySource source(bytes);
    CDibSkin dib;
    CPictureExtras extras;
    if (!DecodeTiff(source, CDecodeLimits(), dib, extras).Succeeded())
        return 0;
    return extras.samples16.empty() ? 8 : 16;
}

struct DeepCase {
    const char* name;
    PictureFormat format;
    bool bSixteen;
};

// A TIFF file of 8 or 16 bits, and a 16-bit PNG, opened by content: Save
// writes each back in its format and depth with its profile and resolution;
// the 16-bit samples move by the 8-bit change scaled to 16 bits, and Undo
// then Save gives back exactly the samples the file held.
TEST_F(DocPictureFormatsTest, TiffAndSixteenBitFilesKeepTheirFormatDepthProfileAndResolution)
{
    const DeepCase cases[] = {
        {"camera.tif", PictureFormat::Tiff, false},
        {"deep.tiff", PictureFormat::Tiff, true},
        {"deep.png", PictureFormat::Png, true},
        {"misnamed.jpg", PictureFormat::Tiff, true},
    };
    ASSERT_TRUE(StartApp());
    for (const DeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStoredPicture picture;
        MakeDeep(c.bSixteen, picture);
        const CString path = WriteFile(c.name, EncodeStored(c.format, picture));
        CWrittenPicture stored;
        ReadWritten(path, stored);
        ASSERT_EQ(stored.format, c.format);
        ASSERT_EQ(stored.extras.samples16.empty(), !c.bSixteen);
        ASSERT_TRUE(stored.extras.resolution.IsKnown());

        m_boxes.clear();
        OpenThroughDialog(path);
        EXPECT_TRUE(m_boxes.empty()) << (m_boxes.empty() ? "" : m_boxes[0].text);
        ASSERT_TRUE(Doc()->HoldsPixels());
        EXPECT_EQ(Doc()->m_eFormat, c.format);
        EXPECT_EQ(Bits(), BitsOf(stored.dib));
        EXPECT_EQ(Doc()->m_extras.samples16, stored.extras.samples16);

        const Bytes applied = Apply(0x5A);
        EXPECT_TRUE(Run(ID_FILE_SAVE));
        EXPECT_TRUE(m_boxes.empty()) << (m_boxes.empty() ? "" : m_boxes[0].text);
        EXPECT_FALSE(Doc()->IsModified());
        EXPECT_EQ(StoredBitDepth(ReadFileBytes(path)), c.bSixteen ? 16 : 8);
        CWrittenPicture written;
        ReadWritten(path, written);
        EXPECT_EQ(written.format, c.format);
        EXPECT_EQ(BitsOf(written.dib), applied);
        EXPECT_EQ(written.extras.icc, MinimalIccProfile());
        EXPECT_EQ(written.extras.resolution.eUnit, stored.extras.resolution.eUnit);
        EXPECT_DOUBLE_EQ(written.extras.resolution.dX, stored.extras.resolution.dX);
        EXPECT_DOUBLE_EQ(written.extras.resolution.dY, stored.extras.resolution.dY);
        if (c.bSixteen) {
            EXPECT_EQ(written.extras.samples16, SixteenAfter(stored.extras.samples16, *Doc()->m_pDib));
        }

        EXPECT_TRUE(Run(ID_EDIT_UNDO));
        EXPECT_TRUE(Run(ID_FILE_SAVE));
        CWrittenPicture undone;
        ReadWritten(path, undone);
        EXPECT_EQ(undone.format, c.format);
        EXPECT_EQ(BitsOf(undone.dib), BitsOf(stored.dib));
        EXPECT_EQ(undone.extras.samples16, stored.extras.samples16);
    }
}

struct DeepSaveAsCase {
    const char* name;
    PictureFormat format;
    // Whether the format holds 16 bits per channel.
    bool bSixteen;
};

// Save As of a 16-bit TIFF writes the format of the name: PNG and TIFF keep
// the 16 bits and the profile, JPEG and BMP get the 8-bit picture; a
// picture read as PNG is written as TIFF by a .tif name in turn.
TEST_F(DocPictureFormatsTest, SaveAsOfASixteenBitPictureWritesTheNamesFormatAtTheDepthItHolds)
{
    const DeepSaveAsCase cases[] = {
        {"copy.png", PictureFormat::Png, true},    {"copy.TIF", PictureFormat::Tiff, true},
        {"copy.jpg", PictureFormat::Jpeg, false},  {"copy.bmp", PictureFormat::Bmp, false},
        {"again.tiff", PictureFormat::Tiff, true},
    };
    CStoredPicture picture;
    MakeDeep(true, picture);
    const CString opened = WriteFile("deep.tif", EncodeStored(PictureFormat::Tiff, picture));
    const Bytes openedFile = ReadFileBytes(opened);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(opened);
    ASSERT_EQ(Doc()->m_extras.samples16, picture.extras.samples16);
    for (const DeepSaveAsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes applied = Apply(0x21);
        m_boxes.clear();
        m_fileAnswers = {PathOf(c.name)};
        EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
        EXPECT_TRUE(m_boxes.empty()) << (m_boxes.empty() ? "" : m_boxes[0].text);
        EXPECT_EQ(Doc()->m_strPath, PathOf(c.name));
        EXPECT_EQ(Doc()->m_eFormat, c.format);
        CWrittenPicture written;
        ReadWritten(PathOf(c.name), written);
        EXPECT_EQ(written.format, c.format);
        EXPECT_EQ(written.dib.GetSizeInPixels(), CSize(kWidth, kHeight));
        if (c.format != PictureFormat::Jpeg) {
            EXPECT_EQ(BitsOf(written.dib), applied);
        }
        if (c.bSixteen) {
            EXPECT_EQ(StoredBitDepth(ReadFileBytes(PathOf(c.name))), 16);
            EXPECT_EQ(written.extras.samples16, SixteenAfter(picture.extras.samples16, *Doc()->m_pDib));
        } else {
            EXPECT_TRUE(written.extras.samples16.empty());
        }
        if (c.format != PictureFormat::Bmp) {
            EXPECT_EQ(written.extras.icc, MinimalIccProfile());
        }
    }
    EXPECT_EQ(ReadFileBytes(opened), openedFile);
}

// A TIFF file that cannot be read says why in the TIFF reader's words, never
// the BMP reader's, and leaves an empty picture.
TEST_F(DocPictureFormatsTest, UnreadableTiffSaysWhyInTheTiffReadersWords)
{
    CStoredPicture picture;
    MakeDeep(true, picture);
    const Bytes tiff = EncodeStored(PictureFormat::Tiff, picture);
    ASSERT_GT(tiff.size(), 64u);
    const Bytes cuts[] = {Bytes(tiff.begin(), tiff.begin() + tiff.size() / 2), Bytes(tiff.begin(), tiff.begin() + 8)};
    ASSERT_TRUE(StartApp());
    for (const Bytes& cut : cuts) {
        SCOPED_TRACE(cut.size());
        CMemorySource source(cut);
        CDibSkin dib;
        CPictureExtras extras;
        const CCodecOutcome outcome = DecodePictureFile(PictureFormat::Tiff, source, CDecodeLimits(), dib, extras);
        ASSERT_FALSE(outcome.Succeeded());
        ASSERT_FALSE(DescribeCodecOutcome(outcome).empty());
        const CString path = WriteFile("cut.tif", cut);
        m_boxes.clear();
        OpenThroughDialog(path);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text,
                  "Cannot open \"" + path + "\" as a TIFF image: " + DescribeCodecOutcome(outcome) + ".");
        EXPECT_FALSE(Doc()->HoldsPixels());
        EXPECT_TRUE(Doc()->m_extras.samples16.empty());
    }
}

TEST_F(DocPictureFormatsTest, CmykJpegIsRefusedWithItsReason)
{
    constexpr const char* kConvert = "/usr/bin/convert";
    if (access(kConvert, X_OK) != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const CString path = PathOf("cmyk.jpg");
    const std::string command =
        std::string(kConvert) + " -size 8x8 xc:red -colorspace CMYK '" + std::string(path) + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(path);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("as a JPEG image: CMYK JPEG images are not supported"), std::string::npos)
        << m_boxes[0].text;
    EXPECT_FALSE(Doc()->HoldsPixels());
}

}  // namespace
