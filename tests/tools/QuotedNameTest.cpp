#include "tools/QuotedName.h"

#include "tests/support/ShellQuoted.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(QuotedNameTest, PlainNamesKeepTheirQuotesAndControlCharactersAreEscaped)
{
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"photo.bmp", "'photo.bmp'"},
        {"", "''"},
        {"it's here.bmp", "'it's here.bmp'"},
        {"caf\xc3\xa9.jpg", "'caf\xc3\xa9.jpg'"},
        {"two\nlines.bmp", "$'two\\nlines.bmp'"},
        {"a\tb\rc", "$'a\\tb\\rc'"},
        {"\033[31mred", "$'\\x1b[31mred'"},
        {std::string("nul\0byte", 8), "$'nul\\x00byte'"},
        {"del\x7f", "$'del\\x7f'"},
        {"\x1f\x20", "$'\\x1f '"},
        // Within $'...' a quote and a backslash are escaped too.
        {"it's\n\\", "$'it\\'s\\n\\\\'"},
        // Two hex digits at most, whatever follows.
        {"\x01"
         "ab",
         "$'\\x01ab'"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(QuotedName(test.name), test.shown) << test.shown;
}

// What a message shows can be pasted into the shell, which reads back the
// very name, control characters and all.
TEST(QuotedNameTest, TheShellReadsTheNameBack)
{
    std::string every;
    for (int byte = 1; byte < 128; ++byte)
        every += static_cast<char>(byte);
    for (const std::string& name : {std::string("two\nlines"), std::string("a'b\\\n\t\033c"), every}) {
        const std::string command = "bash -c " + ShellQuoted("printf %s " + QuotedName(name));
        std::FILE* pPipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pPipe, nullptr);
        std::string read;
        char buffer[256];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pPipe)) > 0;)
            read.append(buffer, got);
        ASSERT_EQ(::pclose(pPipe), 0) << command;
        EXPECT_EQ(read, name) << QuotedName(name);
    }
}

}  // namespace
