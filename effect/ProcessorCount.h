#pragma once
// How many processors this process may run on.

// The processors of the process's affinity mask, which taskset and cpusets
// narrow, rather than every processor of the machine; at least 1.
int CountUsableProcessors();

// The usable processors that no other task runs on at this moment, by the
// kernel's count of running tasks in /proc/loadavg (this process's own
// thread among them); at least 1. Every usable processor where that count
// cannot be read. Many copies of a program started at once (xargs -P) each
// take one, instead of each starting a thread per processor.
int CountIdleProcessors();

// The same from the text of /proc/loadavg ("0.52 0.58 0.59 3/467 12345": the
// fourth field counts the running tasks) and the count of usable processors.
int IdleProcessorsOf(int usable, const char* pszLoadAverage);
