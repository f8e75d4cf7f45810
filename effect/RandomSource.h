#pragma once
// The random source of the skin effect: a Park-Miller minimal standard
// generator behind a Bays-Durham shuffle table, and Gaussian deviates drawn
// from it by the polar method. The state is process-wide and lives from
// program start to exit; only the effect pass draws from it.

#include "platform/core/Types.h"

constexpr int kShuffleTableSize = 32;

extern int g_nRandomSeed;
extern int g_anShuffleTable[kShuffleTableSize];
extern int g_nShuffleOutput;
extern double g_dUniformUpperBound;
extern BOOL g_bGaussianCached;
extern double g_dCachedGaussian;

// A uniform deviate in (0, 1 - 1.2e-7]. A seed of 0 or less, or a table that
// was never filled, restarts the generator.
double NextUniform(int* pSeed);

// A standard normal deviate. Deviates come in pairs: every other call hands
// out the one kept from the previous call without reading the seed.
double NextGaussian(int* pSeed);

// Puts every variable back to its value at program start. Tests use it so
// that each one begins where a freshly started program would.
void ResetRandomSourceForTesting();
