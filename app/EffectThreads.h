#pragma once
// The window program's limit on the effect's threads, from CORVANE_THREADS.

// The value of CORVANE_THREADS as a thread limit: a whole number from 1 to
// kMostEffectThreads, otherwise 0 (no limit but the processors).
int ParseEffectThreadLimit(const char* pszValue);

// CORVANE_THREADS as the program found it when first asked, so that the
// preview and Apply run alike for the whole session.
int EffectThreadLimit();
