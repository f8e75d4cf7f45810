/*
 * Two passes over the inputs make the plan. The first notes the identity of each input that has
 * one; the second names each result and looks it up among those identities and the names given so
 * far. The first must be complete before the second starts, because a result can fall on an input
 * that comes later.
 */
#include "tools/BatchPlan.h"

#include <algorithm>
#include <map>

CBatchPlan PlanBatch(const CApplyOptions& options, int budget, const IdentityOfName& identityOf)
{
    const std::string folder = options.strOutputFolder.value_or(std::string());
    const std::size_t count = options.files.size();
    CBatchPlan plan;
    plan.files.resize(count);
    // A folder that holds an input (-o . *.jpg) would have the result
    // replace it. The same file named twice is in the way as its first name.
    std::map<FileIdentity, std::size_t> inputOfIdentity;
    for (std::size_t i = 0; i < count; ++i)
        if (const std::optional<FileIdentity> identity = identityOf(options.files[i]))
            inputOfIdentity.emplace(*identity, i);
    std::map<std::string, std::size_t> firstOfOutput;
    for (std::size_t i = 0; i < count; ++i) {
        CBatchFile& file = plan.files[i];
        file.strInput = options.files[i];
        file.strOutput = BatchOutputName(folder, file.strInput, options.format);
        // An earlier entry for the same name stays as it is, so where leads to the first input
        // with that result, even if that one is itself refused.
        const auto [where, isNew] = firstOfOutput.emplace(file.strOutput, i);
        const std::optional<PictureFormat> named = OutputFormatOfName(file.strOutput);
        const std::optional<FileIdentity> outputIdentity = identityOf(file.strOutput);
        const auto replaced = outputIdentity ? inputOfIdentity.find(*outputIdentity) : inputOfIdentity.end();
        if (replaced != inputOfIdentity.end()) {
            file.eRefusal = BatchRefusal::replacesInput;
            file.nOther = replaced->second;
        } else if (!isNew) {
            file.eRefusal = BatchRefusal::resultOfAnother;
            file.nOther = where->second;
        } else if (!options.format && !named) {
            file.eRefusal = BatchRefusal::formatUnnamed;
        }
        file.eOutputFormat = options.format.value_or(named.value_or(PictureFormat::Bmp));
    }
    plan.nBudget = std::max(1, budget);
    // The budget is raised to 1 first because clamp needs an upper bound no lower than its lower
    // one. With a budget of 8, 3 files get 3 workers and 20 files get 8.
    plan.nWorkers = static_cast<int>(std::clamp<std::size_t>(count, 1, static_cast<std::size_t>(plan.nBudget)));
    return plan;
}
