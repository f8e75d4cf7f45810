#pragma once
// CORVANE_VERIFY(condition): a contract of the code, such as a function's
// precondition, checked where it is written. A condition that does not hold
// is a fault of the program, not of its input: the check prints where it was
// broken and what, then aborts, so that a test (and the sanitizer build, which
// runs every test) stops at the broken promise rather than at its far effects.
//
// The checks are on wherever NDEBUG is not defined: in Debug builds, in the
// sanitizer build and in the fuzz build (the top CMakeLists.txt keeps NDEBUG
// out of both). In Release they compile to nothing and the condition is not
// evaluated, so a condition must have no effect the program needs.

// Prints "file:line: function: contract broken: condition" to stderr and
// aborts.
// (std::source_location would say the same, but the fuzz build's clang does
// not have it.)
[[noreturn]] void ContractBroken(const char* pCondition, const char* pFile, int nLine, const char* pFunction) noexcept;

#ifndef NDEBUG
#define CORVANE_VERIFY(condition) ((condition) ? void(0) : ::ContractBroken(#condition, __FILE__, __LINE__, __func__))
#else
// Still parsed, so a condition that stops compiling is seen in every build.
#define CORVANE_VERIFY(condition) ((void)sizeof(!(condition)))
#endif
