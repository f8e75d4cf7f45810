#pragma once
// The clause that says why a picture file could not be read or written, as
// both front ends frame it: the window program's message boxes ("Cannot open
// ... as a PNG image: <clause>.") and corvane-apply's complaints ("cannot
// read 'a.png': <clause>").

#include "codecs/CodecOutcome.h"

#include <string>

// Empty for an outcome that succeeded.
std::string DescribeCodecOutcome(const CCodecOutcome& outcome);
