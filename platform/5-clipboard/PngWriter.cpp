/*
 * Encodes the caller's rows as a PNG held whole in memory, appending the stream writer's output to
 * one vector as it arrives.
 */
#include "platform/5-clipboard/PngWriter.h"

#include "platform/1-core/PngStream.h"

#include <new>

std::vector<BYTE> WritePng(const CPngRows& rows, const std::function<bool()>& isCancelled)
{
    if (!rows.fill)
        return {};
    CPngImage image;
    image.width = rows.width;
    image.height = rows.height;
    image.channels = rows.channels;
    image.fill = rows.fill;
    // A quick paste rather than the smallest file: the Sub filter needs no
    // choosing, and zlib's fastest level.
    CPngStreamSettings settings;
    settings.level = 1;
    settings.filters = PngRowFilters::sub;
    std::vector<BYTE> png;
    // A failed allocation becomes a false return here, so no exception passes through the stream
    // writer.
    const auto keep = [&png](const std::uint8_t* pData, std::size_t nBytes) {
        try {
            png.insert(png.end(), pData, pData + nBytes);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    // Asked again after the writer returns: a late cancel still gives an empty result.
    if (WritePngStream(image, settings, keep, isCancelled) != PngStreamResult::written || isCancelled())
        return {};
    return png;
}
