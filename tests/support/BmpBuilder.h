#pragma once
// Builds BMP files byte by byte, so that each test shows the one field it
// bends, and records the message boxes that reading and writing show.

#include "platform/core/Bitmap.h"
#include "platform/core/MessageBox.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

struct BmpRecipe {
    LONG width = 3;
    LONG height = 2;
    WORD bitCount = 24;
    DWORD compression = BI_RGB;
    DWORD sizeImage = 0;
    DWORD clrUsed = 0;
    DWORD infoSize = 40;
    int colorEntries = 0;      // colour-table entries written after the info header
    int gapBytes = 0;          // extra bytes between the colour table and the bits
    long offBitsOverride = -1;  // bfOffBits when >= 0, else computed
    long fileSizeOverride = -1; // bfSize when >= 0, else the real length
    std::vector<BYTE> bits;     // the pixel bits as stored
};

inline void AppendBytes(std::vector<BYTE>& out, const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const BYTE*>(data);
    out.insert(out.end(), bytes, bytes + count);
}

inline std::vector<BYTE> BuildBmp(const BmpRecipe& recipe)
{
    std::vector<BYTE> header;
    BITMAPINFOHEADER info{};
    info.biSize = recipe.infoSize;
    info.biWidth = recipe.width;
    info.biHeight = recipe.height;
    info.biPlanes = 1;
    info.biBitCount = recipe.bitCount;
    info.biCompression = recipe.compression;
    info.biSizeImage = recipe.sizeImage;
    info.biXPelsPerMeter = 2835;
    info.biYPelsPerMeter = 2835;
    info.biClrUsed = recipe.clrUsed;
    AppendBytes(header, &info, sizeof(info));
    if (recipe.infoSize > 40)
        header.resize(recipe.infoSize, 0);
    for (int i = 0; i < recipe.colorEntries; ++i) {
        RGBQUAD color{static_cast<BYTE>(i), static_cast<BYTE>(i * 3), static_cast<BYTE>(i * 7), 0};
        AppendBytes(header, &color, sizeof(color));
    }
    header.resize(header.size() + recipe.gapBytes, 0xEE);

    BITMAPFILEHEADER file{};
    file.bfType = kBitmapSignature;
    file.bfOffBits = recipe.offBitsOverride >= 0 ? static_cast<DWORD>(recipe.offBitsOverride)
                                               : static_cast<DWORD>(14 + header.size());
    const std::size_t length = 14 + header.size() + recipe.bits.size();
    file.bfSize = recipe.fileSizeOverride >= 0 ? static_cast<DWORD>(recipe.fileSizeOverride) : static_cast<DWORD>(length);
    file.bfReserved1 = 0x1234;
    file.bfReserved2 = 0x5678;

    std::vector<BYTE> out;
    AppendBytes(out, &file, sizeof(file));
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), recipe.bits.begin(), recipe.bits.end());
    return out;
}

inline std::vector<BYTE> CountingBytes(std::size_t count)
{
    std::vector<BYTE> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<BYTE>(i + 1);
    return bytes;
}

// A 24-bit picture with counting bytes for bits; a negative height is top-down.
inline BmpRecipe Plain24(LONG width, LONG height)
{
    BmpRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    const auto stride = static_cast<std::size_t>(Get24BitRowStride(static_cast<DWORD>(width)));
    recipe.bits = CountingBytes(stride * static_cast<std::size_t>(height < 0 ? -height : height));
    return recipe;
}

// A file in the temporary folder, removed when the test ends.
class TempFile {
public:
    TempFile()
    {
        char name[] = "/tmp/corvane-test-XXXXXX";
        int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        m_path = name;
    }
    explicit TempFile(const std::vector<BYTE>& content) : TempFile() { Store(content); }
    ~TempFile() { std::remove(m_path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const char* Path() const { return m_path.c_str(); }

    void Store(const std::vector<BYTE>& content) const
    {
        FILE* file = std::fopen(m_path.c_str(), "wb");
        if (!content.empty())
            std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }

    std::vector<BYTE> Load() const
    {
        std::vector<BYTE> content;
        FILE* file = std::fopen(m_path.c_str(), "rb");
        if (!file)
            return content;
        BYTE buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            content.insert(content.end(), buffer, buffer + got);
        std::fclose(file);
        return content;
    }

private:
    std::string m_path;
};

// Keeps every box shown while it lives and answers each at once.
class MessageBoxRecorder {
public:
    MessageBoxRecorder()
    {
        m_previous = SetMessageBoxSink([this](const CMessageBoxRequest& request) {
            m_boxes.push_back(request);
            return IDOK;
        });
    }
    ~MessageBoxRecorder() { SetMessageBoxSink(m_previous); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const std::vector<CMessageBoxRequest>& Boxes() const { return m_boxes; }
    void Forget() { m_boxes.clear(); }

private:
    MessageBoxSink m_previous;
    std::vector<CMessageBoxRequest> m_boxes;
};
