#pragma once
// One picture file through the effect: read in the format its content shows,
// treated, and written in the output's format. Files treated at the same time
// in one process each have their own random source.

#include "codecs/PictureFormat.h"
#include "tools/ApplyArguments.h"
#include "tools/FileOutcome.h"

#include <cstdint>
#include <string>

struct CFileMemory;

struct CFileJob {
    std::string strInput;
    std::string strOutput;
    PictureFormat eOutputFormat = PictureFormat::Bmp;
    // The most threads of the effect: 0 lets it take one per processor that
    // the process may run on and no other task runs on as the file starts.
    int nThreads = 0;
    // Kept from one file to the next by a caller that treats several in a
    // row; null for the file's own.
    CFileMemory* pMemory = nullptr;
};

CFileOutcome TreatFile(const CApplyOptions& options, const CFileJob& job);
