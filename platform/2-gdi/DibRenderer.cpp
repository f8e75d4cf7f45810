// StretchDIBits: draws the part of a packed DIB that falls inside the clip
// box, converting only the pixels that are shown. A photograph of any size
// costs in proportion to the area painted, and a header that claims millions
// of rows allocates nothing beyond that area.

#include "platform/2-gdi/DibDecoder.h"
#include "platform/2-gdi/private/DCImpl.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// One direction of the mapping from the destination rectangle to the source
// rectangle, nearest pixel (COLORONCOLOR) in every stretch mode.
struct CAxis {
    std::int64_t destStart = 0;
    std::int64_t destLength = 0;
    std::int64_t srcStart = 0;
    std::int64_t srcLength = 0;
    bool mirrored = false;

    // The source coordinate shown at device coordinate d, sampled at the
    // centre of the device pixel. The lengths are below 2^32, so the product
    // stays inside 64 bits.
    std::int64_t SourceAt(std::int64_t d) const
    {
        const std::uint64_t i = static_cast<std::uint64_t>(d - destStart);
        std::int64_t s = static_cast<std::int64_t>((2 * i + 1) * static_cast<std::uint64_t>(srcLength) /
                                                   (2 * static_cast<std::uint64_t>(destLength)));
        if (mirrored)
            s = srcLength - 1 - s;
        return srcStart + s;
    }
};

// A negative extent makes a rectangle reach back from its origin, and the
// picture is mirrored when exactly one of the two extents is negative. The
// one exception: both negative is how a top-down DIB is described by its own
// signed height (CDib::Draw passes biHeight for both), and that pair draws
// upright, reaching forward from the origins.
CAxis MakeAxis(int nDest, int nDestExtent, int nSrc, int nSrcExtent)
{
    CAxis axis;
    axis.destLength = nDestExtent < 0 ? -static_cast<std::int64_t>(nDestExtent) : nDestExtent;
    axis.srcLength = nSrcExtent < 0 ? -static_cast<std::int64_t>(nSrcExtent) : nSrcExtent;
    if (nDestExtent < 0 && nSrcExtent < 0) {
        axis.destStart = nDest;
        axis.srcStart = nSrc;
        return axis;
    }
    axis.destStart = nDestExtent < 0 ? std::int64_t{nDest} + nDestExtent : nDest;
    axis.srcStart = nSrcExtent < 0 ? std::int64_t{nSrc} + nSrcExtent : nSrc;
    axis.mirrored = (nDestExtent < 0) != (nSrcExtent < 0);
    return axis;
}

// Maps the visible device coordinates [nFirst, nLast) to source coordinates
// and narrows the range to those whose source lies inside [0, nSourceSize):
// parts of a source rectangle outside the picture draw nothing. The mapping
// is monotonic, so the pixels kept form one run.
std::vector<std::int32_t> MapVisible(const CAxis& axis, std::int64_t& nFirst, std::int64_t& nLast,
                                     std::int64_t nSourceSize)
{
    while (nFirst < nLast && !(axis.SourceAt(nFirst) >= 0 && axis.SourceAt(nFirst) < nSourceSize))
        ++nFirst;
    while (nLast > nFirst && !(axis.SourceAt(nLast - 1) >= 0 && axis.SourceAt(nLast - 1) < nSourceSize))
        --nLast;
    std::vector<std::int32_t> map;
    map.reserve(static_cast<std::size_t>(nLast - nFirst));
    for (std::int64_t d = nFirst; d < nLast; ++d)
        map.push_back(static_cast<std::int32_t>(axis.SourceAt(d)));
    return map;
}

template <class T>
std::vector<T> SortedUnique(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

template <class T>
std::size_t IndexOf(const std::vector<T>& sorted, T value)
{
    return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
}

void ConvertUncompressed(const CDibDecoder& decoder, const std::vector<std::int32_t>& columns,
                         const std::vector<std::int32_t>& rows, QImage& image)
{
    const std::size_t nRowBytes = columns.size() * sizeof(std::uint32_t);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto* pLine = reinterpret_cast<std::uint32_t*>(image.scanLine(static_cast<int>(r)));
        // An enlarged picture shows each source row several times.
        if (r > 0 && rows[r] == rows[r - 1])
            std::memcpy(pLine, image.constScanLine(static_cast<int>(r - 1)), nRowBytes);
        else
            decoder.FetchRow(rows[r], columns.data(), columns.size(), pLine);
    }
}

// A run-length stream has to be walked from its start, so it is decoded once
// into a grid of the distinct source pixels that are shown (never more than
// the visible area), which is then spread over the device pixels.
void ConvertRunLengths(const CDibDecoder& decoder, const std::vector<std::int32_t>& columns,
                       const std::vector<std::int32_t>& rows, QImage& image)
{
    const std::vector<std::int32_t> gridColumns = SortedUnique(columns);
    std::vector<std::int64_t> rowsFromBottom;
    rowsFromBottom.reserve(rows.size());
    for (std::int32_t row : rows)
        rowsFromBottom.push_back(decoder.GetHeight() - 1 - row);
    const std::vector<std::int64_t> gridRows = SortedUnique(std::move(rowsFromBottom));

    std::vector<std::uint32_t> grid(gridRows.size() * gridColumns.size(), CDibDecoder::kUndefined);
    decoder.DecodeRunLengths(gridRows.data(), gridRows.size(), gridColumns.data(), gridColumns.size(), grid.data());

    std::vector<std::size_t> columnIndex;
    columnIndex.reserve(columns.size());
    for (std::int32_t column : columns)
        columnIndex.push_back(IndexOf(gridColumns, column));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::uint32_t* pGridLine =
            grid.data() + IndexOf(gridRows, decoder.GetHeight() - 1 - rows[r]) * gridColumns.size();
        auto* pLine = reinterpret_cast<std::uint32_t*>(image.scanLine(static_cast<int>(r)));
        for (std::size_t c = 0; c < columns.size(); ++c)
            pLine[c] = pGridLine[columnIndex[c]];
    }
}

}  // namespace

int StretchDibOnto(CDCImpl& dc, int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc,
                   int nSrcWidth, int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage,
                   DWORD dwRop, std::size_t cbInfo, std::size_t cbBits)
{
    if (iUsage != DIB_RGB_COLORS || dwRop != SRCCOPY)
        return 0;
    if (nDestWidth == 0 || nDestHeight == 0 || nSrcWidth == 0 || nSrcHeight == 0)
        return 0;
    CDibDecoder decoder;
    if (!decoder.Open(lpBitsInfo, cbInfo, lpBits, cbBits))
        return 0;

    const CAxis xAxis = MakeAxis(xDest, nDestWidth, xSrc, nSrcWidth);
    CAxis yAxis = MakeAxis(yDest, nDestHeight, ySrc, nSrcHeight);
    // Source rows count from the bottom of a bottom-up DIB, as GDI has it;
    // from here on they count from the top of the picture.
    const bool bTopDown = lpBitsInfo->bmiHeader.biHeight < 0;
    if (!bTopDown)
        yAxis.srcStart = decoder.GetHeight() - yAxis.srcStart - yAxis.srcLength;
    const int nLines = static_cast<int>(std::min<std::int64_t>(yAxis.srcLength, INT_MAX));

    const QRect clip = dc.GetClipBox();
    if (clip.isEmpty())
        return nLines;
    std::int64_t x0 = std::max<std::int64_t>(clip.left(), xAxis.destStart);
    std::int64_t x1 =
        std::min<std::int64_t>(std::int64_t{clip.left()} + clip.width(), xAxis.destStart + xAxis.destLength);
    std::int64_t y0 = std::max<std::int64_t>(clip.top(), yAxis.destStart);
    std::int64_t y1 =
        std::min<std::int64_t>(std::int64_t{clip.top()} + clip.height(), yAxis.destStart + yAxis.destLength);
    if (x0 >= x1 || y0 >= y1)
        return nLines;
    const std::vector<std::int32_t> columns = MapVisible(xAxis, x0, x1, decoder.GetWidth());
    const std::vector<std::int32_t> rows = MapVisible(yAxis, y0, y1, decoder.GetHeight());
    if (columns.empty() || rows.empty())
        return nLines;

    // Pixels that a run-length stream leaves undefined stay transparent, so
    // the device keeps what it had there.
    const bool bRunLengths = decoder.IsRunLengthEncoded();
    QImage image(static_cast<int>(columns.size()), static_cast<int>(rows.size()),
                 bRunLengths ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return 0;
    if (bRunLengths)
        ConvertRunLengths(decoder, columns, rows, image);
    else
        ConvertUncompressed(decoder, columns, rows, image);
    dc.PaintImage(QPoint(static_cast<int>(x0), static_cast<int>(y0)), image, bRunLengths);
    return nLines;
}
