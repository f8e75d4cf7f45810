#pragma once
// Encodes a small picture in each DIB form that the drawing supports, the
// plain and obvious way, so that the renderer can be checked against the
// picture it started from.

#include "tests/support/BmpBytes.h"

#include <cstdint>
#include <vector>

// Colours are 0x00RRGGBB, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

enum class DibForm {
    Pal1,
    Pal4,
    Pal8,
    Pal8TopDown,
    Rgb16,
    Rgb16Bf565,
    Rgb16BfNoMasks,
    Rgb24,
    Rgb24TopDown,
    Rgb32,
    Rgb32BfXbgr,
    Rgb32AbfXbgr,
    Rle8,
    Rle4
};

struct PackedDib {
    std::vector<BYTE> info;  // info header, masks, colour table
    std::vector<BYTE> bits;

    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
    BITMAPINFOHEADER& Header() { return *reinterpret_cast<BITMAPINFOHEADER*>(info.data()); }
};

// A packed DIB whose info header is MakeInfoHeader's, with nothing after it.
PackedDib MakeHeader(LONG width, LONG height, WORD bitCount, DWORD compression);
bool IsTopDown(DibForm form);
PackedDib EncodeDib(const Picture& picture, DibForm form);
