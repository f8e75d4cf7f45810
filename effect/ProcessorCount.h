#pragma once
// How many processors this process may run on.

// The processors of the process's affinity mask, which taskset and cpusets
// narrow, rather than every processor of the machine; at least 1.
int CountUsableProcessors();
