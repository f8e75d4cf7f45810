#pragma once
// The picture file formats that corvane-apply reads and writes, told apart by
// a file's first bytes or by a name's extension.

#include <cstddef>
#include <optional>
#include <string_view>

enum class PictureFormat { Bmp, Png, Jpeg, Tiff };

// Enough of the start of a file for FormatOfContent.
constexpr std::size_t kFormatSignatureBytes = 8;

// Nothing when the bytes start no file of a known format.
std::optional<PictureFormat> FormatOfContent(const unsigned char* pBytes, std::size_t nBytes);
// From ".bmp", ".png", ".jpg", ".jpeg", ".tif" or ".tiff" at the end of a
// path, in any case.
std::optional<PictureFormat> FormatOfExtension(std::string_view path);
// From "bmp", "png", "jpg", "jpeg", "tif" or "tiff", as --format names them.
std::optional<PictureFormat> FormatOfName(std::string_view name);

// "BMP", "PNG", "JPEG", "TIFF".
const char* FormatTitle(PictureFormat format);
// ".bmp", ".png", ".jpg", ".tif".
const char* FormatExtension(PictureFormat format);
