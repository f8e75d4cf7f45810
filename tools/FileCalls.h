#pragma once
// The file calls of one file's job that would throw CFileException, made so
// that they return the errno instead: nothing thrown crosses corvane-apply's
// own code.

#include "platform/1-core/File.h"
#include "platform/1-core/PeekedFile.h"

#include <cstddef>

// Reads up to nCount bytes ahead; 0, or the errno of the failed read.
int PeekFile(CPeekedFile& file, std::size_t nCount);

// Writes all nCount bytes, in pieces that CFile's 32-bit counts take; 0, or
// the errno of the failed write.
int WriteWholly(CFile& file, const void* pBytes, std::size_t nCount);
