/*
 * Words the failures of opening and saving a picture file; both kinds of save failure pass through
 * one frame and differ only in the reason they hand it.
 */
#include "doc/DocMessages.h"

#include "codecs/CodecOutcomeText.h"

namespace {

// The reason comes without a closing period, since the frame adds one before its second line.
std::string SaveMessage(const std::string& path, PictureFormat format, const std::string& reason)
{
    return "Cannot save \"" + path + "\" as a " + FormatTitle(format) + " file: " + reason +
           ".\nThe file was not written.";
}

}  // namespace

std::string OpenFailureMessage(const std::string& path, PictureFormat format, const CCodecOutcome& outcome)
{
    return "Cannot open \"" + path + "\" as a " + FormatTitle(format) + " image: " + DescribeCodecOutcome(outcome) +
           ".";
}

std::string SaveFailureMessage(const std::string& path, PictureFormat format, const CCodecOutcome& outcome)
{
    return SaveMessage(path, format, DescribeCodecOutcome(outcome));
}

std::string SaveWithoutMemoryMessage(const std::string& path, PictureFormat format)
{
    // No codec outcome is passed in here, so the reason is fixed text.
    return SaveMessage(path, format, "there is not enough memory for the file");
}
