/*
 * Puts a name between single quotes, or rewrites it byte by byte into the $'...' form once it
 * holds a control byte.
 */
#include "tools/QuotedName.h"

#include <algorithm>

namespace {

// Bytes from 0x80 up, as in UTF-8 letters, are not control bytes and stay unchanged.
bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

}  // namespace

std::string QuotedName(const std::string& name)
{
    if (std::none_of(name.begin(), name.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
        return "'" + name + "'";
    std::string quoted = "$'";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\r':
            quoted += "\\r";
            break;
        // Within $'...' the name's own backslashes and quotes need escaping too, or they would
        // begin an escape or end the quoting.
        case '\\':
            quoted += "\\\\";
            break;
        case '\'':
            quoted += "\\'";
            break;
        default:
            if (IsControl(byte)) {
                constexpr char kDigits[] = "0123456789abcdef";
                quoted += "\\x";
                // High half first: byte 0x1b gives \x1b.
                quoted += kDigits[byte >> 4];
                quoted += kDigits[byte & 0xf];
            } else {
                quoted += c;
            }
            break;
        }
    }
    return quoted + "'";
}
