#pragma once
// Plain value types that the program's classes share with the framework layer:
// the integer names of the bitmap formats, strings, sizes and points.

#include <cstdint>
#include <string>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPCTSTR = const char*;
using LPVOID = void*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Opaque handles. Windows and palettes are objects of the framework layer;
// the program only passes the handles around.
struct CWndHandle;
using HWND = CWndHandle*;
struct CPaletteObject;
using HPALETTE = CPaletteObject*;
struct CGlobalBlock;
using HGLOBAL = CGlobalBlock*;

inline WORD LOWORD(DWORD value) { return static_cast<WORD>(value & 0xFFFF); }
inline WORD HIWORD(DWORD value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }

// UTF-8 text. Converts to LPCTSTR so that it can be passed wherever a C string
// is expected, as framework code does all the time.
class CString : public std::string {
public:
    using std::string::string;
    CString() = default;
    CString(const std::string& s) : std::string(s) {}
    CString(std::string&& s) : std::string(std::move(s)) {}
    CString(LPCTSTR s) : std::string(s ? s : "") {}

    operator LPCTSTR() const { return c_str(); }
    BOOL IsEmpty() const { return empty(); }
    int GetLength() const { return static_cast<int>(size()); }
    void Empty() { clear(); }
};

struct SIZE {
    LONG cx;
    LONG cy;
};

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(LONG width, LONG height) : SIZE{width, height} {}
    bool operator==(const CSize& other) const { return cx == other.cx && cy == other.cy; }
};

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(LONG px, LONG py) : POINT{px, py} {}
    bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
};
