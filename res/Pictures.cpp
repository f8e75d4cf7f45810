// The toolbar's button pictures and the program's icon, drawn as grids of
// letters, one letter per pixel, and encoded as the BMP and ICO files that a
// resource compiler would have bound into the program.

#include "res/CorvaneResources.h"

#include "platform/1-core/Bitmap.h"

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace {

// The standard 16-colour palette, and the letter that names each entry in
// the grids below. '.' is the background: the button face (light grey) in
// the toolbar, transparent in the icon.
struct CPaletteColor {
    char chLetter;
    BYTE red;
    BYTE green;
    BYTE blue;
};

constexpr std::array<CPaletteColor, 16> kStandardColors = {{
    {'k', 0, 0, 0},        // black
    {'m', 128, 0, 0},      // maroon
    {'G', 0, 128, 0},      // green
    {'o', 128, 128, 0},    // olive
    {'n', 0, 0, 128},      // navy
    {'p', 128, 0, 128},    // purple
    {'t', 0, 128, 128},    // teal
    {'s', 192, 192, 192},  // light grey, the button face
    {'g', 128, 128, 128},  // grey
    {'r', 255, 0, 0},      // red
    {'l', 0, 255, 0},      // lime
    {'y', 255, 255, 0},    // yellow
    {'b', 0, 0, 255},      // blue
    {'f', 255, 0, 255},    // fuchsia
    {'c', 0, 255, 255},    // aqua
    {'w', 255, 255, 255},  // white
}};

constexpr int kButtonFace = 7;
constexpr char kBackground = '.';

constexpr int ColorIndexOf(char chLetter)
{
    if (chLetter == kBackground)
        return kButtonFace;
    for (std::size_t i = 0; i < kStandardColors.size(); ++i) {
        if (kStandardColors[i].chLetter == chLetter)
            return static_cast<int>(i);
    }
    return -1;
}

template <std::size_t N>
constexpr bool IsGrid(const std::array<std::string_view, N>& rows, std::size_t nWidth)
{
    for (std::string_view row : rows) {
        if (row.size() != nWidth)
            return false;
        for (char ch : row) {
            if (ColorIndexOf(ch) < 0)
                return false;
        }
    }
    return true;
}

constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 15;
using CButtonPicture = std::array<std::string_view, kButtonHeight>;

// The pictures are drawn one row a line, which the formatter would pack.
// clang-format off
// An opening folder: the back in olive, the front flap in yellow swinging
// out to the right.
constexpr CButtonPicture kOpenPicture = {
    "................",
    "................",
    "................",
    ".kkkk...........",
    "kwwwwk..........",
    "kwoooookkkkkkk..",
    "kwooooooooooook.",
    "kwooooooooooook.",
    "kwookkkkkkkkkkkk",
    "kwokyyyyyyyyyyk.",
    "kwkyyyyyyyyyyk..",
    "kokyyyyyyyyyk...",
    "kkyyyyyyyyyk....",
    "kkkkkkkkkkk.....",
    "................",
};

// A diskette: navy body, grey shutter with its slot, white label.
constexpr CButtonPicture kSavePicture = {
    "................",
    ".kkkkkkkkkkkkkk.",
    ".knnggggggggnnk.",
    ".knngggggnngnnk.",
    ".knngggggnngnnk.",
    ".knnggggggggnnk.",
    ".knnnnnnnnnnnnk.",
    ".knwwwwwwwwwwnk.",
    ".knwggggggggwnk.",
    ".knwwwwwwwwwwnk.",
    ".knwggggggggwnk.",
    ".knwwwwwwwwwwnk.",
    ".knnnnnnnnnnnnk.",
    ".kkkkkkkkkkkkkk.",
    "................",
};

// Two overlapping pages with lines of text, the front one lower right.
constexpr CButtonPicture kCopyPicture = {
    "kkkkkkkkk.......",
    "kwwwwwwwk.......",
    "kwnnnnnwk.......",
    "kwwwwwwwk.......",
    "kwnnnwkkkkkkkkkk",
    "kwwwwwkwwwwwwwwk",
    "kwnnnwkwnnnnnnwk",
    "kwwwwwkwwwwwwwwk",
    "kwnnnwkwnnnnnnwk",
    "kkkkkkkwwwwwwwwk",
    "......kwnnnnnnwk",
    "......kwwwwwwwwk",
    "......kwnnnnwwwk",
    "......kwwwwwwwwk",
    "......kkkkkkkkkk",
};

// A question mark in navy.
constexpr CButtonPicture kAboutPicture = {
    "................",
    ".....nnnnnn.....",
    "....nnnnnnnn....",
    "...nnn....nnn...",
    "...nnn....nnn...",
    "..........nnn...",
    ".........nnn....",
    "........nnn.....",
    ".......nnn......",
    ".......nnn......",
    "................",
    ".......nnn......",
    ".......nnn......",
    "................",
    "................",
};

constexpr std::array<const CButtonPicture*, 4> kButtonPictures = {&kOpenPicture, &kSavePicture, &kCopyPicture,
                                                                   &kAboutPicture};

static_assert(IsGrid(kOpenPicture, kButtonWidth) && IsGrid(kSavePicture, kButtonWidth) &&
              IsGrid(kCopyPicture, kButtonWidth) && IsGrid(kAboutPicture, kButtonWidth));

// The icon: a face whose cheeks carry a few darker specks of skin detail,
// the same picture at both sizes.
constexpr std::array<std::string_view, 32> kLargeIcon = {
    "................................",
    "...........kkkkkkkkkk...........",
    "........kkkyyyyyyyyyykkk........",
    ".......kkyyyyyyyyyyyyyykk.......",
    "......kyyyyyyyyyyyyyyyyyyk......",
    ".....kyyyyyyyyyyyyyyyyyyyyk.....",
    "....kyyyyyyyyyyyyyyyyyyyyyyk....",
    "...kyyyyyyyyyyyyyyyyyyyyyyyyk...",
    "..kkyyyyyyyyyyyyyyyyyyyyyyyykk..",
    "..kyyyyyynnnyyyyyyyynnnyyyyyyk..",
    "..kyyyyynnnnnyyyyyynnnnnyyyyyk..",
    ".kyyyyyynnwnnyyyyyynnwnnyyyyyyk.",
    ".kyyyyyynnnnnyyyyyynnnnnyyyyyyk.",
    ".kyyyyyynnnnnyyyyyynnnnnyyyyyyk.",
    ".kyyyyyyynnnyyyyyyyynnnyyyyyyyk.",
    ".kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk.",
    ".kyyyoyyoyyyyyyyyyyyyyyoyyoyyyk.",
    ".kyyyyyoyyoyyyyyyyyyyoyyoyyyyyk.",
    ".kyyyoyyoyyyyyyyyyyyyyyoyyoyyyk.",
    ".kyyyyyymmyyyyyyyyyyyymmyyyyyyk.",
    ".kyyyyyyymmyyyyyyyyyymmyyyyyyyk.",
    "..kyyyyyyymmmyyyyyymmmyyyyyyyk..",
    "..kyyyyyyyymmmmmmmmmmyyyyyyyyk..",
    "..kkyyyyyyyyymmmmmmyyyyyyyyykk..",
    "...kyyyyyyyyyyyyyyyyyyyyyyyyk...",
    "....kyyyyyyyyyyyyyyyyyyyyyyk....",
    ".....kyyyyyyyyyyyyyyyyyyyyk.....",
    "......kyyyyyyyyyyyyyyyyyyk......",
    ".......kkyyyyyyyyyyyyyykk.......",
    "........kkkyyyyyyyyyykkk........",
    "...........kkkkkkkkkk...........",
    "................................",
};

constexpr std::array<std::string_view, 16> kSmallIcon = {
    "................",
    "....kkkkkkkk....",
    "...kkyyyyyykk...",
    "..kyyyyyyyyyyk..",
    ".kkyyyyyyyyyykk.",
    ".kyyynnyynnyyyk.",
    ".kyyynnyynnyyyk.",
    ".kyyyyyyyyyyyyk.",
    ".kyoyoyyyyoyoyk.",
    ".kyyyyyyyyyyyyk.",
    ".kyymyyyyyymyyk.",
    ".kkyymmmmmmyykk.",
    "..kyyyyyyyyyyk..",
    "...kkyyyyyykk...",
    "....kkkkkkkk....",
    "................",
};

// clang-format on

static_assert(IsGrid(kLargeIcon, 32) && IsGrid(kSmallIcon, 16));

void PutLittleEndian(std::vector<BYTE>& bytes, DWORD value, int nBytes)
{
    for (int i = 0; i < nBytes; ++i)
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// The bitmap structures are laid out as the file's bytes, so their memory
// images are what the file holds.
template <typename T>
void PutStructure(std::vector<BYTE>& bytes, const T& structure)
{
    const auto image = std::bit_cast<std::array<BYTE, sizeof(T)>>(structure);
    bytes.insert(bytes.end(), image.begin(), image.end());
}

constexpr WORD kColorBits = 4;
constexpr WORD kMaskBits = 1;

void PutInfoHeader(std::vector<BYTE>& bytes, int nWidth, int nHeight, DWORD dwSizeImage)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = nWidth;
    header.biHeight = nHeight;
    header.biPlanes = 1;
    header.biBitCount = kColorBits;
    header.biCompression = BI_RGB;
    header.biSizeImage = dwSizeImage;
    header.biClrUsed = static_cast<DWORD>(kStandardColors.size());
    PutStructure(bytes, header);
}

void PutStandardPalette(std::vector<BYTE>& bytes)
{
    for (const CPaletteColor& color : kStandardColors)
        PutStructure(bytes, RGBQUAD{color.blue, color.green, color.red, 0});
}

// Rows are stored bottom-up, two pixels to a byte with the left one in the
// high half, each row padded to a multiple of four bytes. colorAt(x, y)
// gives the palette index of a pixel, y counted from the top.
template <typename ColorAt>
void PutFourBitRows(std::vector<BYTE>& bytes, int nWidth, int nHeight, ColorAt colorAt)
{
    const std::size_t nRowBytes = GetDibRowBytes(kColorBits, static_cast<std::uint64_t>(nWidth));
    for (int y = nHeight - 1; y >= 0; --y) {
        std::vector<BYTE> row(nRowBytes, 0);
        for (int x = 0; x < nWidth; ++x) {
            const int nIndex = colorAt(x, y);
            row[static_cast<std::size_t>(x) / 2] |= static_cast<BYTE>(x % 2 == 0 ? nIndex << 4 : nIndex);
        }
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
}

char LetterAt(std::span<const std::string_view> rows, int x, int y)
{
    return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

std::vector<BYTE> EncodeToolbarBitmap()
{
    const int nWidth = kButtonWidth * static_cast<int>(kButtonPictures.size());
    const DWORD dwBits =
        static_cast<DWORD>(GetDibRowBytes(kColorBits, static_cast<std::uint64_t>(nWidth)) * kButtonHeight);
    constexpr DWORD dwOffBits =
        sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + kStandardColors.size() * sizeof(RGBQUAD);
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = kBitmapSignature;
    fileHeader.bfSize = dwOffBits + dwBits;
    fileHeader.bfOffBits = dwOffBits;
    std::vector<BYTE> bytes;
    bytes.reserve(fileHeader.bfSize);
    PutStructure(bytes, fileHeader);
    PutInfoHeader(bytes, nWidth, kButtonHeight, dwBits);
    PutStandardPalette(bytes);
    PutFourBitRows(bytes, nWidth, kButtonHeight, [](int x, int y) {
        return ColorIndexOf(
            LetterAt(*kButtonPictures[static_cast<std::size_t>(x / kButtonWidth)], x % kButtonWidth, y));
    });
    return bytes;
}

// One image of an icon file: an info header of twice the height (colour
// image and mask stacked), the palette, the colour rows, the mask rows.
// Transparent pixels are black in the colour image and set in the mask, so
// that the screen shows through unchanged.
std::vector<BYTE> EncodeIconImage(std::span<const std::string_view> rows)
{
    const int nSize = static_cast<int>(rows.size());
    const std::size_t nMaskRowBytes = GetDibRowBytes(kMaskBits, static_cast<std::uint64_t>(nSize));
    const DWORD dwBits = static_cast<DWORD>(
        (GetDibRowBytes(kColorBits, static_cast<std::uint64_t>(nSize)) + nMaskRowBytes) * rows.size());
    std::vector<BYTE> bytes;
    PutInfoHeader(bytes, nSize, 2 * nSize, dwBits);
    PutStandardPalette(bytes);
    PutFourBitRows(bytes, nSize, nSize, [rows](int x, int y) {
        const char ch = LetterAt(rows, x, y);
        return ch == kBackground ? 0 : ColorIndexOf(ch);
    });
    for (int y = nSize - 1; y >= 0; --y) {
        std::vector<BYTE> row(nMaskRowBytes, 0);
        for (int x = 0; x < nSize; ++x) {
            if (LetterAt(rows, x, y) == kBackground)
                row[static_cast<std::size_t>(x) / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

std::vector<BYTE> EncodeIconFile()
{
    const std::vector<BYTE> images[] = {EncodeIconImage(kLargeIcon), EncodeIconImage(kSmallIcon)};
    const BYTE sizes[] = {static_cast<BYTE>(kLargeIcon.size()), static_cast<BYTE>(kSmallIcon.size())};
    std::vector<BYTE> bytes;
    PutLittleEndian(bytes, 0, 2);  // reserved
    PutLittleEndian(bytes, 1, 2);  // an icon, not a cursor
    PutLittleEndian(bytes, 2, 2);  // two images
    DWORD dwOffset = 6 + 2 * 16;
    for (int i = 0; i < 2; ++i) {
        bytes.push_back(sizes[i]);                                   // width
        bytes.push_back(sizes[i]);                                   // height
        bytes.push_back(static_cast<BYTE>(kStandardColors.size()));  // colours
        bytes.push_back(0);
        PutLittleEndian(bytes, 1, 2);           // planes
        PutLittleEndian(bytes, kColorBits, 2);  // bits per pixel
        PutLittleEndian(bytes, static_cast<DWORD>(images[i].size()), 4);
        PutLittleEndian(bytes, dwOffset, 4);
        dwOffset += static_cast<DWORD>(images[i].size());
    }
    for (const std::vector<BYTE>& image : images)
        bytes.insert(bytes.end(), image.begin(), image.end());
    return bytes;
}

}  // namespace

const std::vector<BYTE>& GetToolbarBitmapFile()
{
    static const std::vector<BYTE> bytes = EncodeToolbarBitmap();
    return bytes;
}

const std::vector<BYTE>& GetIconFile()
{
    static const std::vector<BYTE> bytes = EncodeIconFile();
    return bytes;
}
