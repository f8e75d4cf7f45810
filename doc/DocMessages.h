#pragma once
// The words of the document's message boxes about picture files: what the
// codecs return as values, framed with the file's name and what was kept.

#include "codecs/CodecOutcome.h"
#include "codecs/PictureFormat.h"

#include <string>

// "Cannot open "PATH" as a PNG image: <why>."
std::string OpenFailureMessage(const std::string& path, PictureFormat format, const CCodecOutcome& outcome);

// "Cannot save "PATH" as a JPEG file: <why>.\nThe file was not written."
std::string SaveFailureMessage(const std::string& path, PictureFormat format, const CCodecOutcome& outcome);

// The same where there was not even the memory to encode the file.
std::string SaveWithoutMemoryMessage(const std::string& path, PictureFormat format);
