#pragma once
// How the effect's threads are shared among the files of a batch treated at
// the same time.

// The threads of one of the workers that each treat a file at a time: the
// budget split as evenly as it goes, so that together they take all of it
// and never more. Workers are never more than the budget.
constexpr int ThreadShareOfWorker(int budget, int workers, int worker)
{
    return budget / workers + (worker < budget % workers ? 1 : 0);
}
