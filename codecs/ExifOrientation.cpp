#include "codecs/ExifOrientation.h"

#include "dib/PlainDib.h"

#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace {

constexpr std::uint16_t kOrientationTag = 274;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kTiffHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 12;

// Reads the TIFF structure's numbers in the byte order its header names.
class CTiffReader {
public:
    explicit CTiffReader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}

    bool ReadHeader()
    {
        if (m_bytes.size() < kTiffHeaderBytes)
            return false;
        if (m_bytes[0] == 'I' && m_bytes[1] == 'I')
            m_bLittleEndian = true;
        else if (m_bytes[0] == 'M' && m_bytes[1] == 'M')
            m_bLittleEndian = false;
        else
            return false;
        return Read16(2) == 42;
    }
    bool Holds(std::uint64_t offset, std::uint64_t count) const
    {
        return offset <= m_bytes.size() && count <= m_bytes.size() - offset;
    }
    std::uint32_t Read16(std::size_t offset) const
    {
        const std::uint32_t a = m_bytes[offset];
        const std::uint32_t b = m_bytes[offset + 1];
        return m_bLittleEndian ? a | b << 8 : a << 8 | b;
    }
    std::uint32_t Read32(std::size_t offset) const
    {
        const std::uint32_t low = Read16(offset + (m_bLittleEndian ? 0 : 2));
        const std::uint32_t high = Read16(offset + (m_bLittleEndian ? 2 : 0));
        return low | high << 16;
    }
    bool IsLittleEndian() const { return m_bLittleEndian; }

private:
    const std::vector<std::uint8_t>& m_bytes;
    bool m_bLittleEndian = true;
};

struct COrientationEntry {
    // Where the value's two bytes lie in the block.
    std::size_t nValueOffset;
    int nValue;
    bool bLittleEndian;
};

// The orientation of the first image (IFD0); nothing for a damaged block or
// an entry that is not one short of 1..8, which is left alone.
std::optional<COrientationEntry> FindOrientation(const std::vector<std::uint8_t>& exif)
{
    CTiffReader reader(exif);
    if (!reader.ReadHeader())
        return std::nullopt;
    const std::uint64_t directory = reader.Read32(4);
    if (!reader.Holds(directory, 2))
        return std::nullopt;
    const std::uint32_t entries = reader.Read16(static_cast<std::size_t>(directory));
    if (!reader.Holds(directory + 2, std::uint64_t{entries} * kEntryBytes))
        return std::nullopt;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const auto entry = static_cast<std::size_t>(directory + 2 + std::uint64_t{i} * kEntryBytes);
        if (reader.Read16(entry) != kOrientationTag)
            continue;
        if (reader.Read16(entry + 2) != kShortType || reader.Read32(entry + 4) != 1)
            return std::nullopt;
        // A single short sits in the first two bytes of the value field.
        const std::uint32_t value = reader.Read16(entry + 8);
        if (value < 1 || value > 8)
            return std::nullopt;
        return COrientationEntry{entry + 8, static_cast<int>(value), reader.IsLittleEndian()};
    }
    return std::nullopt;
}

// How the upright picture takes its pixels from the stored one: the upright
// pixel (x, y) is the stored pixel (x, y), or (y, x) where the sides swap,
// each counted from the far side where it is flipped.
struct CTurn {
    bool bSwapSides;
    bool bFlipStoredX;
    bool bFlipStoredY;
};

CTurn TurnOf(int orientation)
{
    switch (orientation) {
    case 2:
        return {false, true, false};
    case 3:
        return {false, true, true};
    case 4:
        return {false, false, true};
    case 5:
        return {true, false, false};
    case 6:
        return {true, false, true};
    case 7:
        return {true, true, true};
    case 8:
        return {true, true, false};
    default:
        return {false, false, false};
    }
}

// The upright form of a plane of channels samples a pixel, rows from the
// top, stored as width x height; false when memory is short.
template <typename Sample>
bool TurnPlane(const std::vector<Sample>& stored, std::size_t channels, std::uint32_t storedWidth,
               std::uint32_t storedHeight, const CTurn& turn, std::vector<Sample>& upright)
{
    const std::uint32_t width = turn.bSwapSides ? storedHeight : storedWidth;
    const std::uint32_t height = turn.bSwapSides ? storedWidth : storedHeight;
    // A picture without the plane keeps none.
    if (stored.empty())
        return true;
    try {
        upright.resize(stored.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t sx0 = turn.bSwapSides ? y : x;
            const std::uint32_t sy0 = turn.bSwapSides ? x : y;
            const std::uint32_t sx = turn.bFlipStoredX ? storedWidth - 1 - sx0 : sx0;
            const std::uint32_t sy = turn.bFlipStoredY ? storedHeight - 1 - sy0 : sy0;
            const std::size_t from = (std::size_t{sy} * storedWidth + sx) * channels;
            const std::size_t to = (std::size_t{y} * width + x) * channels;
            for (std::size_t c = 0; c < channels; ++c)
                upright[to + c] = stored[from + c];
        }
    }
    return true;
}

}  // namespace

int ExifOrientationOf(const std::vector<std::uint8_t>& exif)
{
    const std::optional<COrientationEntry> entry = FindOrientation(exif);
    return entry ? entry->nValue : 0;
}

bool MarkExifUpright(std::vector<std::uint8_t>& exif)
{
    const std::optional<COrientationEntry> entry = FindOrientation(exif);
    if (!entry)
        return false;
    exif[entry->nValueOffset] = entry->bLittleEndian ? 1 : 0;
    exif[entry->nValueOffset + 1] = entry->bLittleEndian ? 0 : 1;
    return true;
}

bool TurnPixelsUpright(CDib& dib, std::vector<std::uint8_t>& alpha, int orientation)
{
    if (orientation <= 1 || orientation > 8 || dib.GetPixelForm() != DibPixelForm::Plain24BitBottomUp)
        return true;
    const CTurn turn = TurnOf(orientation);
    const CSize stored = dib.GetSizeInPixels();
    const auto storedWidth = static_cast<std::uint32_t>(stored.cx);
    const auto storedHeight = static_cast<std::uint32_t>(stored.cy);
    const std::uint32_t width = turn.bSwapSides ? storedHeight : storedWidth;
    const std::uint32_t height = turn.bSwapSides ? storedWidth : storedHeight;
    // A plane that does not cover the picture is none the decoders make.
    if (!alpha.empty() && alpha.size() != std::uint64_t{storedWidth} * storedHeight)
        return false;
    CDib upright;
    if (!AllocatePlain24BitDib(upright, width, height))
        return false;
    std::vector<std::uint8_t> uprightAlpha;
    try {
        uprightAlpha.resize(alpha.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The stored pixel that lands on upright (x, y).
    auto storedX = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t sx = turn.bSwapSides ? y : x;
        return turn.bFlipStoredX ? storedWidth - 1 - sx : sx;
    };
    auto storedY = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t sy = turn.bSwapSides ? x : y;
        return turn.bFlipStoredY ? storedHeight - 1 - sy : sy;
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        BYTE* pTarget = Plain24BitRowFromTop(upright, y);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t sx = storedX(x, y);
            const std::uint32_t sy = storedY(x, y);
            std::memcpy(pTarget + 3 * std::size_t{x}, Plain24BitRowFromTop(dib, sy) + 3 * std::size_t{sx}, 3);
            if (!alpha.empty())
                uprightAlpha[std::size_t{y} * width + x] = alpha[std::size_t{sy} * storedWidth + sx];
        }
    }
    dib.ExchangeImage(upright);
    alpha.swap(uprightAlpha);
    return true;
}

bool TurnPictureUprightAs(CDib& dib, CPictureExtras& extras, int orientation)
{
    if (orientation <= 1 || orientation > 8 || dib.GetPixelForm() != DibPixelForm::Plain24BitBottomUp)
        return true;
    const CTurn turn = TurnOf(orientation);
    const CSize stored = dib.GetSizeInPixels();
    const auto storedWidth = static_cast<std::uint32_t>(stored.cx);
    const auto storedHeight = static_cast<std::uint32_t>(stored.cy);
    const std::uint64_t pixels = std::uint64_t{storedWidth} * storedHeight;
    // Planes that do not cover the picture are none the decoders make.
    if ((!extras.samples16.empty() && extras.samples16.size() != 3 * pixels) ||
        (!extras.alpha16.empty() && extras.alpha16.size() != pixels))
        return false;
    std::vector<std::uint16_t> samples16;
    std::vector<std::uint16_t> alpha16;
    if (!TurnPlane(extras.samples16, 3, storedWidth, storedHeight, turn, samples16) ||
        !TurnPlane(extras.alpha16, 1, storedWidth, storedHeight, turn, alpha16) ||
        !TurnPixelsUpright(dib, extras.alpha, orientation))
        return false;
    extras.samples16.swap(samples16);
    extras.alpha16.swap(alpha16);
    // The resolution along the stored rows runs down the upright picture
    // where the sides swap.
    if (turn.bSwapSides)
        std::swap(extras.resolution.dX, extras.resolution.dY);
    return true;
}

CCodecOutcome TurnPictureUpright(CDib& dib, CPictureExtras& extras)
{
    const int orientation = ExifOrientationOf(extras.exif);
    if (orientation <= 1)
        return CCodecOutcome::Success();
    if (!TurnPictureUprightAs(dib, extras, orientation))
        return CCodecOutcome::Failure(CCodecOutcome::noMemoryToTurn, PictureFormat::Jpeg);
    MarkExifUpright(extras.exif);
    return CCodecOutcome::Success();
}
