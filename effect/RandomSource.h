#pragma once
// The random source of the skin effect: a Park-Miller minimal standard
// generator behind a Bays-Durham shuffle table, and Gaussian deviates drawn
// from it by the polar method. The window program's state is process-wide
// and lives from program start to exit; only the effect pass draws from it. A
// run that must leave it alone (the preview behind the Controls dialog) works
// on a snapshot of it instead, and a caller that treats several pictures at
// once gives each its own state.

#include "platform/1-core/Types.h"

#include <cstddef>

constexpr int kShuffleTableSize = 32;

extern int g_nRandomSeed;
extern int g_anShuffleTable[kShuffleTableSize];
extern int g_nShuffleOutput;
extern double g_dUniformUpperBound;
extern BOOL g_bGaussianCached;
extern double g_dCachedGaussian;

// The whole state of one random source besides the process-wide one, as a
// fresh program starts it. Each run of the effect restarts the generator from
// nStart (the process-wide source always restarts from 1); the Gaussian
// deviate kept from one run carries over to the next.
struct CRandomSourceState {
    int nStart = 1;
    int nSeed = 0;
    int anShuffleTable[kShuffleTableSize] = {};
    int nShuffleOutput = 0;
    bool bGaussianCached = false;
    double dCachedGaussian = 0.0;

    bool operator==(const CRandomSourceState&) const = default;
};

// The highest start: the state must stay inside 1 .. 2^31 - 2.
constexpr int kLargestRandomStart = 2147483646;

// The process-wide state as a value (nStart 1), and the same put back. Only
// the interface thread calls them, never while a run on the process-wide
// state is under way.
CRandomSourceState TakeRandomSourceSnapshot();
void RestoreRandomSourceSnapshot(const CRandomSourceState& state);

// A uniform deviate in (0, 1 - 1.2e-7]. A seed of 0 or less, or a table that
// was never filled, restarts the generator.
double NextUniform(int* pSeed);

// A standard normal deviate. Deviates come in pairs: every other call hands
// out the one kept from the previous call without reading the seed.
double NextGaussian(int* pSeed);

// The same two on a state of their own: the same draws from the same state.
double NextUniform(CRandomSourceState& state);
double NextGaussian(CRandomSourceState& state);

// The two uniform outputs, shuffle-table entries, behind one pair of the
// polar method that was accepted.
struct CPolarPair {
    int nFirstOutput;
    int nSecondOutput;
};

// The uniform draws behind accepted pairs of the polar method, made in bulk
// from the generator restarted as a seed of -nStart restarts it: the same
// draws, in the same order, that NextGaussian's own calls would make. The
// state stays in the object until Store leaves it as those calls would.
// Separating the draws, which must come one after another, from the
// logarithms and square roots, which need not, lets a caller spread the
// latter over threads.
class CPolarPairSource {
public:
    explicit CPolarPairSource(int nStart = 1);
    // The next nPairs accepted pairs. pPairs has room for nPairs + 1: a
    // rejected attempt is written behind the accepted ones and then
    // overwritten.
    void Draw(CPolarPair* pPairs, std::size_t nPairs);
    // The seed, the table and the shuffle output into the process-wide
    // variables; the Gaussian cache is left to the caller.
    void Store() const;
    // Everything into a state of its own, the cache as the calls leave it:
    // lastPair is the last pair drawn, and its kept deviate waits when
    // bKeptWaits, that is when the calls used an odd number of deviates.
    void Store(CRandomSourceState& state, const CPolarPair& lastPair, bool bKeptWaits) const;

private:
    int m_nState;
    int m_anTable[kShuffleTableSize];
    int m_nOutput;
};

// The deviates of a pair exactly as NextGaussian computes them: the one it
// returns at once and the one it keeps for the next call.
void ComputePolarDeviates(const CPolarPair& pair, double* pReturned, double* pKept);

// The first NextGaussian call of an effect run, whose deviate is not used:
// the seed restarts from nStart, and the call takes the waiting deviate, or
// draws the restarted generator's first pair and keeps its second deviate.
void DrawDiscardedGaussian(CRandomSourceState& state);

// Puts every variable back to its value at program start. Tests use it so
// that each one begins where a freshly started program would.
void ResetRandomSourceForTesting();
