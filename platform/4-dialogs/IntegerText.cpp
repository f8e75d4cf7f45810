/*
 * Trims the text, drops commas if asked, and lets from_chars convert and range-check the rest.
 */
#include "platform/4-dialogs/IntegerText.h"

#include <charconv>
#include <string>

bool AfxParseInteger(const CString& text, long long nMin, long long nMax, long long& value, bool bThousands)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    const std::size_t last = text.find_last_not_of(" \t");
    std::string digits;
    // Commas go wherever they stand, so "1,000" and "10,00" both give 1000.
    for (std::size_t i = first; i <= last; ++i) {
        if (!(bThousands && text[i] == ','))
            digits += text[i];
    }
    const char* begin = digits.data();
    const char* end = digits.data() + digits.size();
    // from_chars takes a '-' but not a '+'.
    if (begin != end && *begin == '+') {
        // With the plus gone, from_chars would read "+-5" as -5, hence the second sign check.
        ++begin;
        if (begin != end && *begin == '-')
            return false;
    }
    if (begin == end)
        return false;
    long long parsed = 0;
    const auto [ptr, error] = std::from_chars(begin, end, parsed);
    if (error != std::errc() || ptr != end || parsed < nMin || parsed > nMax)
        return false;
    value = parsed;
    return true;
}
