/*
 * Reports a failed check on stderr, then ends the process.
 */
#include "platform/1-core/Verify.h"

#include <cstdio>
#include <cstdlib>

void ContractBroken(const char* pCondition, const char* pFile, int nLine, const char* pFunction) noexcept
{
    std::fprintf(stderr, "%s:%d: %s: contract broken: %s\n", pFile, nLine, pFunction, pCondition);
    // abort need not flush buffered output, so flush first.
    std::fflush(stderr);
    std::abort();
}
