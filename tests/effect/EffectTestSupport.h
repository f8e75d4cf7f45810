/*
 * Copies the random source's globals into a value, writes them back and compares two such values,
 * so that a test can undo or detect changes to this shared state.
 */
#pragma once
// The process-wide random source's state as a value, every variable of it,
// to put back and compare between runs.

#include "effect/RandomSource.h"

#include <cstring>

struct RandomSourceState {
    int seed;
    int table[kShuffleTableSize];
    int output;
    double bound;
    BOOL cached;
    double cachedValue;

    static RandomSourceState Capture()
    {
        // Filled by position, so this order must follow the member declarations. An array cannot
        // be initialised from another, so the table starts zeroed and memcpy fills it.
        RandomSourceState state{g_nRandomSeed,    {}, g_nShuffleOutput, g_dUniformUpperBound, g_bGaussianCached,
                                g_dCachedGaussian};
        std::memcpy(state.table, g_anShuffleTable, sizeof(state.table));
        return state;
    }

    void Restore() const
    {
        g_nRandomSeed = seed;
        std::memcpy(g_anShuffleTable, table, sizeof(table));
        g_nShuffleOutput = output;
        g_dUniformUpperBound = bound;
        g_bGaussianCached = cached;
        g_dCachedGaussian = cachedValue;
    }

    bool operator==(const RandomSourceState& other) const
    {
        // The doubles are compared by their bits: a NaN equals itself, and 0.0 differs from -0.0.
        return seed == other.seed && std::memcmp(table, other.table, sizeof(table)) == 0 && output == other.output &&
               std::memcmp(&bound, &other.bound, sizeof(bound)) == 0 && cached == other.cached &&
               std::memcmp(&cachedValue, &other.cachedValue, sizeof(cachedValue)) == 0;
    }
};
