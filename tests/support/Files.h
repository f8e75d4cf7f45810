#pragma once
// Whole files read and written in one call.

#include "platform/1-core/Types.h"

#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

// Paths as text, so that CString, std::string and filesystem paths all
// serve. Empty when the file cannot be read.
Bytes ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);
// false when the file cannot be written whole.
bool WriteFileBytes(const std::string& path, const Bytes& bytes);
bool WriteFileText(const std::string& path, const std::string& text);

// Every name in the folder, hidden ones included, sorted.
std::vector<std::string> FolderListing(const std::string& folder);
