#pragma once
// How many processors the calling thread may run on, and which.

#include <vector>

// The processors of the affinity mask, which taskset and cpusets narrow,
// rather than every processor of the machine: threads beyond them only take
// turns. At least 1.
int CountProcessorsInAffinity();

// The numbers of the processors in the affinity mask, in order; empty where
// the mask cannot be read.
std::vector<int> ProcessorsInAffinity();
