#pragma once
// Builds BMP files byte by byte, so that each test shows the one field it
// bends, and records the message boxes that reading and writing show.

#include "tests/support/BmpBytes.h"

#include "platform/1-core/MessageBox.h"

#include <string>
#include <vector>

struct BmpRecipe {
    LONG width = 3;
    LONG height = 2;
    WORD bitCount = 24;
    DWORD compression = BI_RGB;
    DWORD sizeImage = 0;
    DWORD clrUsed = 0;
    DWORD infoSize = 40;
    int colorEntries = 0;        // colour-table entries written after the info header
    int gapBytes = 0;            // extra bytes between the colour table and the bits
    long offBitsOverride = -1;   // bfOffBits when >= 0, else computed
    long fileSizeOverride = -1;  // bfSize when >= 0, else the real length
    std::vector<BYTE> bits;      // the pixel bits as stored
};

// The file the recipe describes. Its reserved words are 0x1234 and 0x5678,
// which reading must not mind.
Bytes BuildBmp(const BmpRecipe& recipe);

// first, first + step, first + 2 * step, ... kept to a byte.
Bytes CountingBytes(std::size_t count, BYTE first = 1, BYTE step = 1);

// A 24-bit picture with counting bytes for bits; a negative height is top-down.
BmpRecipe Plain24(LONG width, LONG height);
// The same with bits seed, seed + 7, ..., so that two pictures differ.
BmpRecipe Picture24(LONG width, LONG height, BYTE seed = 1);
// An 8-bit picture with a colour table of colorEntries entries (i, 3i, 7i)
// and counting bytes for its padded rows.
BmpRecipe Indexed8(LONG width, LONG height, int colorEntries, DWORD clrUsed = 0);
// A 32-bit picture of the given compression with counting bytes for bits and
// maskBytes bytes (0xEE each) between the info header and the bits.
BmpRecipe Masked32(LONG width, LONG height, DWORD compression, int maskBytes);

// A file in the temporary folder, removed when the test ends.
class TempFile {
public:
    TempFile();
    explicit TempFile(const Bytes& content) : TempFile() { Store(content); }
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const char* Path() const { return m_strPath.c_str(); }
    void Store(const Bytes& content) const { WriteFileBytes(m_strPath, content); }
    Bytes Load() const { return ReadFileBytes(m_strPath); }

private:
    std::string m_strPath;
};

// Keeps every box shown while it lives and answers each at once.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const std::vector<CMessageBoxRequest>& Boxes() const { return m_boxes; }
    void Forget() { m_boxes.clear(); }

private:
    MessageBoxSink m_previous;
    std::vector<CMessageBoxRequest> m_boxes;
};
