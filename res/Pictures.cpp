// The toolbar's button pictures and the program's icon, drawn as grids of
// letters, one letter per pixel.

#include "res/CorvaneResources.h"

#include "res/FourBitPicture.h"

#include <array>
#include <span>
#include <string_view>

namespace {

// The standard 16-colour palette, and the letter that names each entry in
// the grids below. '.' is the background: the button face (light grey) in
// the toolbar, transparent in the icon.
struct CPaletteColor {
    char chLetter;
    BYTE byRed;
    BYTE byGreen;
    BYTE byBlue;
};

constexpr std::array<CPaletteColor, kFourBitPaletteSize> kStandardColors = {{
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

constexpr std::array<RGBQUAD, kFourBitPaletteSize> StandardPalette()
{
    std::array<RGBQUAD, kFourBitPaletteSize> palette{};
    for (std::size_t i = 0; i < kStandardColors.size(); ++i)
        palette[i] = RGBQUAD{kStandardColors[i].byBlue, kStandardColors[i].byGreen, kStandardColors[i].byRed, 0};
    return palette;
}

constexpr std::array<RGBQUAD, kFourBitPaletteSize> kStandardPalette = StandardPalette();

char LetterAt(std::span<const std::string_view> rows, int x, int y)
{
    return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

std::vector<BYTE> EncodeToolbarBitmap()
{
    const int nWidth = kButtonWidth * static_cast<int>(kButtonPictures.size());
    return EncodeFourBitBitmapFile(kStandardPalette, nWidth, kButtonHeight, [](int x, int y) {
        return ColorIndexOf(
            LetterAt(*kButtonPictures[static_cast<std::size_t>(x / kButtonWidth)], x % kButtonWidth, y));
    });
}

// The background is transparent in the icon.
PaletteIndexAt IconIndexAt(std::span<const std::string_view> rows)
{
    return [rows](int x, int y) {
        const char ch = LetterAt(rows, x, y);
        return ch == kBackground ? -1 : ColorIndexOf(ch);
    };
}

std::vector<BYTE> EncodeIconFile()
{
    const CFourBitIconImage images[] = {
        {static_cast<int>(kLargeIcon.size()), IconIndexAt(kLargeIcon)},
        {static_cast<int>(kSmallIcon.size()), IconIndexAt(kSmallIcon)},
    };
    return EncodeFourBitIconFile(kStandardPalette, images);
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

std::vector<std::span<const std::string_view>> GetToolbarButtonGrids()
{
    std::vector<std::span<const std::string_view>> grids;
    for (const CButtonPicture* pPicture : kButtonPictures)
        grids.emplace_back(*pPicture);
    return grids;
}

std::vector<std::span<const std::string_view>> GetIconGrids() { return {kLargeIcon, kSmallIcon}; }
