// The version block is the project's version, in every place it holds one:
// the numbers Explorer-style tools read and the strings beside them.

#include "app/CommandLine.h"
#include "res/CorvaneResources.h"

#include "platform/3-window/Resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

std::string StringOf(const CVersionResource& version, const std::string& name)
{
    for (const CVersionString& entry : version.strings) {
        if (name == entry.lpszName)
            return entry.lpszValue;
    }
    return "(absent)";
}

TEST(VersionBlockTest, HoldsTheProjectsVersion)
{
    const CVersionResource* pVersion = GetCorvaneResources()->pVersion;
    ASSERT_NE(pVersion, nullptr);
    // The build's version is "1.0.0.2"; the strings write it "1, 0, 0, 2".
    std::string commas;
    for (char c : std::string(CORVANE_VERSION))
        commas += c == '.' ? std::string(", ") : std::string(1, c);

    EXPECT_EQ(FormatVersion(*pVersion), CORVANE_VERSION);
    CVersionResource fileNumbers = *pVersion;
    std::copy(std::begin(pVersion->fileVersion), std::end(pVersion->fileVersion), fileNumbers.productVersion);
    EXPECT_EQ(FormatVersion(fileNumbers), CORVANE_VERSION);
    EXPECT_EQ(StringOf(*pVersion, "FileVersion"), commas);
    EXPECT_EQ(StringOf(*pVersion, "ProductVersion"), commas);
}

}  // namespace
