#pragma once
// The public BMP suite in the shared folder: its files, their raw header
// fields, and what reading and drawing must make of each of them.

#include "tests/support/Files.h"

#include "platform/1-core/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SuiteFile {
    std::string name;                     // "g/pal8.bmp"
    std::vector<std::string> references;  // reference pictures, the usual one first
};

// The header fields as the file holds them, 0 where the file is too short.
struct RawBmp {
    std::vector<BYTE> bytes;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};

    DWORD HeaderBlockBytes() const { return file.bfOffBits - 14; }
    DWORD ReadDword(std::size_t offset) const;
};

std::filesystem::path SuiteDir();
bool SuitePresent();
// Every file that MANIFEST.tsv lists, in its order.
std::vector<SuiteFile> SuiteFiles();
RawBmp ParseBmp(const std::filesystem::path& path);

// What reading must give for a file with the classic 40-byte header.
int ExpectedColorEntries(const RawBmp& bmp);
DWORD ExpectedImageBytes(const RawBmp& bmp);

// TRUE when the drawing renders this pairing of bit count and compression.
bool IsDrawableForm(const BITMAPINFOHEADER& info);
