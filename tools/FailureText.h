#pragma once
// The words of corvane-apply's complaints for what the libraries below it
// return as values: a failed system call, a BMP file that cannot be read or
// written, a file cut short, a picture the effect does not treat, and the
// whole complaint about one file's job. Nothing else in the tool phrases
// what happened.

#include "tools/ApplyArguments.h"
#include "tools/ApplyFile.h"

#include "dib/BmpFile.h"
#include "effect/SkinEffect.h"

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

// Why the effect did not treat the picture, in the tool's own words.
std::string DescribeEffectRefusal(SkinEffectResult result);

// The whole complaint about a job that failed ("cannot read 'a.jpg': ..."),
// without the program's name; empty for one that succeeded.
std::string DescribeFileFailure(const CFileJob& job, const CFileOutcome& outcome);

// Why the command line cannot be run ("--detail must be a whole number from
// 1 to 20, not '0'").
std::string DescribeArgumentError(const CArgumentError& error);
