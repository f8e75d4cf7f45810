#pragma once
// What a batch (-o) will do, worked out before any work and with nothing
// read or written: which inputs are treated and which refused, the name and
// format of each result, the order they are taken in, and how many files go
// at once with how many of the effect's threads each.

#include "codecs/PictureFormat.h"
#include "tools/ApplyArguments.h"
#include "tools/BatchThreads.h"

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Files told apart as the system does, through links: two names of one file
// have the same device and inode.
using FileIdentity = std::pair<dev_t, ino_t>;
// The identity of the file of a name, nothing where there is none.
using IdentityOfName = std::function<std::optional<FileIdentity>(const std::string& path)>;

// Why a file of the batch is refused before any work; in this order where
// more than one holds.
enum class BatchRefusal {
    none,
    // Its result would replace an input of the batch (-o names a folder that
    // holds it): the original is worth more than its result.
    replacesInput,
    // Its result has the name of an input's before it.
    resultOfAnother,
    // Without --format, the result's extension names no format this program
    // writes.
    formatUnnamed,
};

struct CBatchFile {
    std::string strInput;
    std::string strOutput;
    PictureFormat eOutputFormat = PictureFormat::Bmp;
    BatchRefusal eRefusal = BatchRefusal::none;
    // For replacesInput and resultOfAnother: the input in the way, by its
    // place in the batch.
    std::size_t nOther = 0;
};

struct CBatchPlan {
    // In the order of the inputs, which is the order they are taken in.
    std::vector<CBatchFile> files;
    // The effect's threads for all files together.
    int nBudget = 1;
    // The files treated at once, each by a worker of its own (the first on
    // the calling thread): never more than the files or the budget.
    int nWorkers = 1;

    // The effect's threads for each file of a worker.
    int ThreadsOfWorker(int worker) const { return ThreadShareOfWorker(nBudget, nWorkers, worker); }
};

// The plan for the inputs and folder of options, with budget threads in all
// (ThreadBudget of the options' count) and the files' identities as
// identityOf tells them.
CBatchPlan PlanBatch(const CApplyOptions& options, int budget, const IdentityOfName& identityOf);
