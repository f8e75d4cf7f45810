#pragma once
// The words of corvane-apply's complaints for what the libraries below it
// return as values: a failed system call, a BMP file that cannot be read or
// written, a file cut short.

#include "dib/BmpFile.h"

#include <cstdint>
#include <string>

// What an errno value means to the user.
std::string OsErrorText(int osError);

// 4294967350 as "4,294,967,350".
std::string GroupedDigits(std::uint64_t value);

// "the file holds 70 bytes, but its header needs 4,294,967,350"
std::string DescribeShortInput(std::uint64_t held, std::uint64_t needed);

// Why the BMP reader refused a file, for an outcome that is not read.
std::string DescribeBmpReadFailure(const CDibReadOutcome& outcome);

// Why the BMP writer failed, for an outcome that is not written; osError,
// when not 0, is the errno value of the failed write as the file kept it.
std::string DescribeBmpWriteFailure(const CDibWriteOutcome& outcome, int osError);
