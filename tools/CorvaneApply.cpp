// corvane-apply: the skin effect on picture files from the command line, one
// file or a whole collection at once. It runs the same pass as the window
// program's Apply command, as many times in a row as asked, and reports on
// stderr only.

#include "platform/1-core/ProcessorCount.h"
#include "platform/1-core/TaskRunner.h"
#include "tools/ApplyArguments.h"
#include "tools/ApplyFile.h"
#include "tools/BatchMemory.h"
#include "tools/BatchPlan.h"
#include "tools/BatchProgress.h"
#include "tools/BatchThreads.h"
#include "tools/FailureText.h"
#include "tools/QuotedName.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* kProgram = "corvane-apply";
// The project's version, given by the build.
constexpr const char* kApplyVersion = CORVANE_VERSION;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Complain(int exitCode, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
    if (exitCode == kExitUsage)
        std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
    return exitCode;
}

// A text that never reached its reader is a failure like any other.
int Print(const std::string& text, const char* what)
{
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
        return Complain(kExitFailure, std::string("cannot write the ") + what + ": " + std::strerror(errno));
    return 0;
}

int RunSingle(const CApplyOptions& options)
{
    CFileJob job;
    job.strInput = options.files[0];
    job.strOutput = options.files[1];
    // A picture's bytes would only garble the terminal, and might drive it.
    if (job.strOutput == "-" && ::isatty(STDOUT_FILENO) == 1)
        return Complain(kExitFailure, "cannot write standard output: it is a terminal, and the picture would be "
                                      "written there as binary bytes; redirect it to a file or a pipe");
    job.nThreads = options.nThreads;
    job.eOutputFormat = options.format.value_or(
        job.strOutput == "-" ? PictureFormat::Bmp : OutputFormatOfName(job.strOutput).value_or(PictureFormat::Bmp));
    const CFileOutcome outcome = TreatFile(options, job);
    return outcome.Succeeded() ? 0 : Complain(kExitFailure, DescribeFileFailure(job, outcome));
}

std::string Complaint(const std::string& text) { return std::string(kProgram) + ": " + text; }

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

// Why the plan refuses a file, in words; empty for one it treats.
std::string RefusalText(const CBatchPlan& plan, const CBatchFile& file)
{
    switch (file.eRefusal) {
    case BatchRefusal::none:
        break;
    case BatchRefusal::replacesInput:
        return "cannot write " + QuotedName(file.strOutput) + ": it is the input " +
               QuotedName(plan.files[file.nOther].strInput) +
               ", which a result never replaces (-o names a folder that holds it)";
    case BatchRefusal::resultOfAnother:
        return "cannot write " + QuotedName(file.strOutput) + ": it is the result of " +
               QuotedName(plan.files[file.nOther].strInput) + " already";
    case BatchRefusal::formatUnnamed:
        return "cannot write " + QuotedName(file.strOutput) +
               ": its extension names no format this program writes (.bmp, .png, .jpg, .jpeg, .tif or .tiff; "
               "--format chooses one)";
    }
    return {};
}

// The plan's files on its workers, which take them in turn from a shared
// counter, each with its share of the threads. A failure is said as it
// happens: a batch that is stopped, or waits on a FIFO, has told every
// failure so far.
void TreatBatchFiles(const CApplyOptions& options, const CBatchPlan& plan, CBatchProgress& progress,
                     std::vector<std::string>& failures)
{
    CSharedCounter next(plan.files.size());
    // Workers that cannot be had leave their files to the others.
    RunOnWorkers(plan.nWorkers - 1, [&](int worker) {
        CFileJob job;
        job.nThreads = plan.ThreadsOfWorker(worker);
        // Each worker's files reuse the working memory of its file before.
        CFileMemory memory;
        job.pMemory = &memory;
        while (const std::optional<std::size_t> i = next.Next()) {
            std::uint64_t pixels = 0;
            if (failures[*i].empty()) {
                const CBatchFile& file = plan.files[*i];
                job.strInput = file.strInput;
                job.strOutput = file.strOutput;
                job.eOutputFormat = file.eOutputFormat;
                const CFileOutcome outcome = TreatFile(options, job);
                failures[*i] = DescribeFileFailure(job, outcome);
                pixels = outcome.nPixels;
                if (!failures[*i].empty())
                    progress.Say(Complaint(failures[*i]));
                GiveBackAfterFile(memory, outcome.nWorkspaceBytes);
            }
            progress.FileDone(pixels);
        }
    });
}

// As many files at once as there are threads to give, each with its share of
// them for the effect; every file gets the same bytes as alone.
int RunBatch(const CApplyOptions& options)
{
    const std::string& folder = *options.strOutputFolder;
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return Complain(kExitFailure, "cannot write into " + QuotedName(folder) + ": " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        return Complain(kExitFailure, "cannot write into " + QuotedName(folder) + ": " + std::strerror(ENOTDIR));

    const std::size_t count = options.files.size();
    CBatchProgress progress(stderr, ::isatty(STDERR_FILENO) == 1, count);
    const CBatchPlan plan = PlanBatch(options, ThreadBudget(options.nThreads), IdentityOf);
    // A result that would replace another's or an input is refused before
    // any work.
    std::vector<std::string> failures(count);
    for (std::size_t i = 0; i < count; ++i) {
        failures[i] = RefusalText(plan, plan.files[i]);
        if (!failures[i].empty())
            progress.Say(Complaint(failures[i]));
    }

    // Each picture's blocks are tens of megabytes, which the allocator would
    // map and unmap afresh for every file; every unmapping stops all threads
    // of the process for a moment. Kept in the heap, they are reused by the
    // next file instead, and given back after a file that took far more
    // (GiveBackAfterFile).
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());

    TreatBatchFiles(options, plan, progress, failures);
    progress.Finish();

    // Once more at the end, all together, in the order of the inputs.
    std::size_t failed = 0;
    for (const std::string& failure : failures) {
        if (!failure.empty()) {
            ++failed;
            Complain(kExitFailure, failure);
        }
    }
    if (failed == 0)
        return 0;
    return Complain(kExitFailure, std::to_string(failed) + " of " + std::to_string(count) + " files failed");
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const auto parsed = ParseApplyArguments(arguments);
    if (const auto* pError = std::get_if<CArgumentError>(&parsed))
        return Complain(kExitUsage, DescribeArgumentError(*pError));
    const CApplyOptions& options = std::get<CApplyOptions>(parsed);
    if (options.nRequest == CApplyOptions::showHelp)
        return Print(kApplyUsage, "usage");
    if (options.nRequest == CApplyOptions::showVersion)
        return Print(std::string(kProgram) + " " + kApplyVersion + "\n", "version");
    // Past the file size limit a write then fails with EFBIG and the output's
    // temporary file is removed, instead of the signal ending the program
    // with the file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    return options.strOutputFolder ? RunBatch(options) : RunSingle(options);
}
