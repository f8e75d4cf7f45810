#pragma once
// The options the program answers by itself, before the framework starts:
// --help and --version print and end the program without opening a window,
// so they work with no display; any other option is refused, where the
// framework would ignore it and open an empty window.

#include "platform/3-window/Resource.h"

#include <optional>
#include <ostream>
#include <string>

// "1.0.0.2" from the version block's product version.
std::string FormatVersion(const CVersionResource& version);

// The exit status when the command line has been answered here: 0 after
// --help or --version, 1 when out could not take their text, 2 after an
// unknown option (reported on err). Nothing
// when the program should start with this command line.
std::optional<int> AnswerCommandLine(int argc, const char* const argv[], const CVersionResource& version,
                                     std::ostream& out, std::ostream& err);
