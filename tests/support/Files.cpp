/*
 * Reads and writes whole files in binary mode, so line ends stay as they are. The byte versions go
 * through the text versions by way of a copy. Listings are sorted because directory iteration has
 * no set order.
 */
#include "tests/support/Files.h"

#include <algorithm>
#include <filesystem>

#include <fstream>
#include <iterator>

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ReadFileBytes(const std::string& path)
{
    const std::string text = ReadFileText(path);
    return Bytes(text.begin(), text.end());
}

bool WriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the check, because buffered data may fail only when flushed. A failed open
    // shows in the same state.
    out.close();
    return static_cast<bool>(out);
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    return WriteFileText(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::string> FolderListing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
