/*
 * Turns an environment string into a thread limit with a strict parse, and caches the first answer
 * in a function-local static.
 */
#include "app/EffectThreads.h"

#include "effect/SkinEffect.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

int ParseEffectThreadLimit(const char* pszValue)
{
    if (!pszValue || *pszValue == '\0' || *pszValue == '+' || *pszValue == '-')
        return 0;
    const char* pEnd = pszValue + std::strlen(pszValue);
    int value = 0;
    const auto [ptr, error] = std::from_chars(pszValue, pEnd, value);
    // from_chars stops at the first character that is no digit, so "8x" leaves ptr short of pEnd
    // and gives 0.
    if (error != std::errc() || ptr != pEnd || value < 1 || value > kMostEffectThreads)
        return 0;
    return value;
}

int EffectThreadLimit()
{
    static const int limit = ParseEffectThreadLimit(std::getenv("CORVANE_THREADS"));
    return limit;
}
