#pragma once
// How many processors the calling thread may run on.

// The processors of the affinity mask, which taskset and cpusets narrow,
// rather than every processor of the machine: threads beyond them only take
// turns. At least 1.
int CountProcessorsInAffinity();
