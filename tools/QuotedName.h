#pragma once
// A file name (or any word of the user's) as corvane-apply's messages show
// it: between single quotes, as always, where it is plain text. A name that
// holds a control character (a newline, a tab, an escape) would otherwise
// split a message over two lines or drive the terminal; such a name is
// shown in the shell's $'...' form instead, every such byte written as an
// escape, so that the line stays one line and can be pasted back.

#include <string>

std::string QuotedName(const std::string& name);
