/*
 * Lists the suite's pictures from its manifest and works out, from a picture's raw bytes, the
 * counts and drawability the tests compare against. ParseBmp fills the header copies without
 * judging them, and the functions after it take their figures from those copies. Nothing is
 * cached, so a second call of SuiteFiles reads the manifest again.
 */
#include "BmpSuite.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

std::filesystem::path SuiteDir() { return std::filesystem::path(CORVANE_SHARED_DIR) / "bmpsuite"; }

bool SuitePresent() { return std::filesystem::exists(SuiteDir() / "MANIFEST.tsv"); }

std::vector<SuiteFile> SuiteFiles()
{
    std::vector<SuiteFile> files;
    std::ifstream manifest(SuiteDir() / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // the column titles
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        SuiteFile file;
        if (!std::getline(fields, file.name, '\t') || file.name.empty())
            continue;
        // What follows the first tab is split at white space; a line without a tab gives a file
        // with no references.
        std::string references;
        std::getline(fields, references);
        std::istringstream words(references);
        for (std::string word; words >> word;)
            file.references.push_back(word);
        files.push_back(file);
    }
    return files;
}

DWORD RawBmp::ReadDword(std::size_t offset) const
{
    DWORD value = 0;
    // All four bytes must be there: offset 54 in a file of 57 bytes gives 0.
    if (offset + 4 <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

RawBmp ParseBmp(const std::filesystem::path& path)
{
    RawBmp bmp;
    bmp.bytes = ReadFileBytes(path);
    std::vector<BYTE> padded = bmp.bytes;
    // Padding a copy to 54 bytes keeps both header copies in bounds, while bmp.bytes keeps the
    // file's true length.
    padded.resize(std::max<std::size_t>(padded.size(), 14 + 40), 0);
    std::memcpy(&bmp.file, padded.data(), 14);
    std::memcpy(&bmp.info, padded.data() + 14, 40);
    return bmp;
}

int ExpectedColorEntries(const RawBmp& bmp)
{
    if (bmp.info.biClrUsed != 0)
        return static_cast<int>(bmp.info.biClrUsed);
    return std::max(0, GetDefaultColorEntries(bmp.info.biBitCount));
}

DWORD ExpectedImageBytes(const RawBmp& bmp)
{
    DWORD size = bmp.info.biSizeImage;
    if (size == 0 && bmp.info.biCompression != BI_RGB)
        size = bmp.file.bfSize - bmp.file.bfOffBits;
    if (size == 0) {
        // Going through DWORD stops sign extension to 64 bits: a width of -1 becomes 4294967295.
        const auto rowBytes = static_cast<DWORD>(
            GetDibRowBytes(bmp.info.biBitCount, static_cast<std::uint64_t>(static_cast<DWORD>(bmp.info.biWidth))));
        size = static_cast<DWORD>(bmp.info.biHeight) * rowBytes;
    }
    return size;
}

bool IsDrawableForm(const BITMAPINFOHEADER& info)
{
    const WORD bits = info.biBitCount;
    if (info.biWidth <= 0 || info.biHeight == 0)
        return false;
    switch (info.biCompression) {
    case BI_RGB:
        return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case BI_RLE8:
        // Run-length rows are stored bottom-up, so a negative height is turned down.
        return bits == 8 && info.biHeight > 0;
    case BI_RLE4:
        return bits == 4 && info.biHeight > 0;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        return bits == 16 || bits == 32;
    default:
        return false;
    }
}
