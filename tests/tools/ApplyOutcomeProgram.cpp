// One file's job through the library, as corvane-apply runs it, under
// whatever limits the tests put the process in; instead of a complaint it
// writes the outcome's codes and numbers as one line to standard error
// (standard output may be the job's output), for the tests to compare.

#include "tools/ApplyArguments.h"
#include "tools/ApplyFile.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = ParseApplyArguments(arguments);
    const auto* pOptions = std::get_if<CApplyOptions>(&parsed);
    if (!pOptions || pOptions->files.size() != 2) {
        std::fprintf(stderr, "one INPUT and one OUTPUT only\n");
        return 2;
    }
    // As corvane-apply does: a write past the file size limit fails.
    std::signal(SIGXFSZ, SIG_IGN);
    CFileJob job;
    job.strInput = pOptions->files[0];
    job.strOutput = pOptions->files[1];
    job.nThreads = pOptions->nThreads;
    job.eOutputFormat = pOptions->format.value_or(
        job.strOutput == "-" ? PictureFormat::Bmp : OutputFormatOfName(job.strOutput).value_or(PictureFormat::Bmp));
    const CFileOutcome outcome = TreatFile(*pOptions, job);
    std::fprintf(stderr, "outcome %d %d %d %d %d %d %d %llu %llu %d %d %d\n", static_cast<int>(outcome.nResult),
                 outcome.nOsError, outcome.bOutputKept ? 1 : 0, static_cast<int>(outcome.bmpRead.nResult),
                 static_cast<int>(outcome.bmpWrite.nResult), static_cast<int>(outcome.codec.nResult),
                 static_cast<int>(outcome.eEffect), static_cast<unsigned long long>(outcome.bmpRead.nFileBytesHeld),
                 static_cast<unsigned long long>(outcome.bmpRead.nFileBytesNeeded), outcome.codec.bBeyondBounds ? 1 : 0,
                 outcome.bmpRead.nOsError, outcome.bmpWrite.nOsError);
    return outcome.Succeeded() ? 0 : 1;
}
