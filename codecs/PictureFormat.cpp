/*
 * Recognises a picture format from a file's first bytes or from its name, and gives the title and
 * extension that belong to a format. The path lookup only cuts out the extension and leaves the
 * matching to FormatOfName, which ignores case. Unrecognised content and names give nullopt.
 */
#include "codecs/PictureFormat.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// PNG's 8 bytes are the longest signature here, so a buffer of kFormatSignatureBytes is enough for
// every test below.
static_assert(sizeof(kPngSignature) == kFormatSignatureBytes);
// Start of image, then the first marker's own 0xFF.
constexpr unsigned char kJpegSignature[] = {0xFF, 0xD8, 0xFF};
// The byte order, then 42 for a classic TIFF file or 43 for a BigTIFF one.
constexpr unsigned char kTiffSignatures[][4] = {
    {'I', 'I', 42, 0}, {'M', 'M', 0, 42}, {'I', 'I', 43, 0}, {'M', 'M', 0, 43}};

std::string Lowered(std::string_view text)
{
    std::string lowered(text);
    // Taken as unsigned char because std::tolower is undefined for negative values other than EOF,
    // which a byte above 127 can be as a plain char.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

}  // namespace

std::optional<PictureFormat> FormatOfContent(const unsigned char* pBytes, std::size_t nBytes)
{
    // Each length test comes before its comparison, so short or empty input is never read past its
    // end.
    if (nBytes >= sizeof(kPngSignature) && std::memcmp(pBytes, kPngSignature, sizeof(kPngSignature)) == 0)
        return PictureFormat::Png;
    if (nBytes >= sizeof(kJpegSignature) && std::memcmp(pBytes, kJpegSignature, sizeof(kJpegSignature)) == 0)
        return PictureFormat::Jpeg;
    // Bound by reference, so that sizeof gives the array's 4 bytes and not a pointer's size.
    for (const auto& signature : kTiffSignatures)
        if (nBytes >= sizeof(signature) && std::memcmp(pBytes, signature, sizeof(signature)) == 0)
            return PictureFormat::Tiff;
    if (nBytes >= 2 && pBytes[0] == 'B' && pBytes[1] == 'M')
        return PictureFormat::Bmp;
    return std::nullopt;
}

std::optional<PictureFormat> FormatOfName(std::string_view name)
{
    const std::string lowered = Lowered(name);
    if (lowered == "bmp")
        return PictureFormat::Bmp;
    if (lowered == "png")
        return PictureFormat::Png;
    if (lowered == "jpg" || lowered == "jpeg")
        return PictureFormat::Jpeg;
    if (lowered == "tif" || lowered == "tiff")
        return PictureFormat::Tiff;
    return std::nullopt;
}

std::optional<PictureFormat> FormatOfExtension(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    // Cut to the last path component first, so "a.b/photo" has no extension.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A hidden file's leading dot starts no extension.
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    // "x.tar.PNG" gives "PNG", and "x." gives an empty name, which matches nothing.
    return FormatOfName(name.substr(dot + 1));
}

const char* FormatTitle(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Png:
        return "PNG";
    case PictureFormat::Jpeg:
        return "JPEG";
    case PictureFormat::Tiff:
        return "TIFF";
    default:
        return "BMP";
    }
}

// The dot is included here, whereas FormatOfName expects none.
const char* FormatExtension(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Png:
        return ".png";
    case PictureFormat::Jpeg:
        return ".jpg";
    case PictureFormat::Tiff:
        return ".tif";
    default:
        return ".bmp";
    }
}
