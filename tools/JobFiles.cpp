/*
 * Names a file for messages: exactly "-" is a standard stream, while "./-" is quoted.
 */
#include "tools/JobFiles.h"

#include "tools/QuotedName.h"

std::string InputName(const std::string& path)
{
    return path == kStandardStream ? std::string("standard input") : QuotedName(path);
}

std::string OutputName(const std::string& path)
{
    return path == kStandardStream ? std::string("standard output") : QuotedName(path);
}
