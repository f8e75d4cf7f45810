/*
 * Runs the integer parser over a table of texts within the range -100 to 100, checking both
 * whether each is accepted and the number it gives.
 */
#include "platform/4-dialogs/IntegerText.h"

#include <gtest/gtest.h>

namespace {

struct IntegerCase {
    const char* text;
    BOOL bThousands;
    // Whether the parser should accept the text.
    BOOL bRead;
    long long value;
};

// Between -100 and 100: the bounds themselves are read, one past them is not.
const IntegerCase kIntegerCases[] = {
    {"5", FALSE, TRUE, 5},    {" \t5 ", FALSE, TRUE, 5}, {"+5", FALSE, TRUE, 5},
    {"-5", FALSE, TRUE, -5},  {"100", FALSE, TRUE, 100}, {"-100", FALSE, TRUE, -100},
    {"101", FALSE, FALSE, 0}, {"-101", FALSE, FALSE, 0}, {"", FALSE, FALSE, 0},
    {"  ", FALSE, FALSE, 0},  {"+", FALSE, FALSE, 0},    {"+-5", FALSE, FALSE, 0},
    {"5x", FALSE, FALSE, 0},  {"5 5", FALSE, FALSE, 0},  {"99999999999999999999", FALSE, FALSE, 0},
    {",5", FALSE, FALSE, 0},  {",5", TRUE, TRUE, 5},     {"1,0", TRUE, TRUE, 10},
    {" , 5", TRUE, FALSE, 0}, {" , 5", FALSE, FALSE, 0}, {",", TRUE, FALSE, 0},
};

TEST(IntegerTextTest, ReadsWhatAPersonWrites)
{
    for (const IntegerCase& c : kIntegerCases) {
        long long value = 0;
        EXPECT_EQ(AfxParseInteger(c.text, -100, 100, value, c.bThousands), c.bRead)
            << '"' << c.text << "\" thousands " << c.bThousands;
        // Checked for refused texts too: their rows list 0, the value set before the call, so a
        // refusal must not leave a half-read number.
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

}  // namespace
