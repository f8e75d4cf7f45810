#include "effect/RandomSource.h"

#include <cmath>
#include <cstdint>
#include <limits>

int g_nRandomSeed = 0;
int g_anShuffleTable[kShuffleTableSize] = {};
int g_nShuffleOutput = 0;
double g_dUniformUpperBound = 1.0 - 1.2e-7;
BOOL g_bGaussianCached = 0;
double g_dCachedGaussian = 0.0;

namespace {

constexpr int kMultiplier = 16807;
constexpr int kModulus = 2147483647;
constexpr int kSchrageQuotient = 127773;
constexpr int kSchrageRemainder = 2836;
constexpr int kWarmUpSteps = 8;
constexpr int kBucketDivisor = 1 + (kModulus - 1) / kShuffleTableSize;
constexpr int kBucketShift = 26;
static_assert(kBucketDivisor == 1 << kBucketShift);
constexpr double kOutputScale = 1.0 / kModulus;
constexpr std::uint64_t kSquaredMultiplier =
    static_cast<std::uint64_t>(kMultiplier) * kMultiplier % static_cast<std::uint64_t>(kModulus);
static_assert(kSquaredMultiplier < (1u << 29));

// Schrage's decomposition keeps 16807 x state inside 32 bits, so the state
// advances to (16807 x state) mod (2^31 - 1) without a wider product.
int AdvanceState(int state)
{
    const int k = state / kSchrageQuotient;
    state = kMultiplier * (state - k * kSchrageQuotient) - kSchrageRemainder * k;
    if (state < 0)
        state += kModulus;
    return state;
}

// Fills the shuffle table from a restarted state: eight warm-up steps, then
// one entry per step from the last entry down to the first. Returns the
// first output, entry 0.
int RestartShuffleTable(int* pState, int* pTable)
{
    for (int j = kShuffleTableSize + kWarmUpSteps - 1; j >= 0; --j) {
        *pState = AdvanceState(*pState);
        if (j < kShuffleTableSize)
            pTable[j] = *pState;
    }
    return pTable[0];
}

double UniformFromOutput(int output)
{
    const double t = output * kOutputScale;
    return t > g_dUniformUpperBound ? g_dUniformUpperBound : t;
}

// The state times a multiplier below 2^29, modulo 2^31 - 1. The product
// stays below 2^60, so one fold and one subtraction bring it into
// 1..2^31 - 2: the same residue as Schrage's decomposition gives.
int MultiplyState(int state, std::uint64_t multiplier)
{
    const std::uint64_t product = static_cast<std::uint64_t>(state) * multiplier;
    std::uint64_t reduced = (product & kModulus) + (product >> 31);
    reduced -= reduced >= static_cast<std::uint64_t>(kModulus) ? kModulus : 0;
    return static_cast<int>(reduced);
}

}  // namespace

CPolarPairSource::CPolarPairSource(int nStart)
{
    m_nState = nStart;
    m_nOutput = RestartShuffleTable(&m_nState, m_anTable);
}

void CPolarPairSource::Draw(CPolarPair* pPairs, std::size_t nPairs)
{
    std::size_t accepted = 0;
    while (accepted < nPairs) {
        // Both states come from the current one, the second through the
        // square of the multiplier, so that neither waits for the other.
        const int firstState = MultiplyState(m_nState, kMultiplier);
        const int secondState = MultiplyState(m_nState, kSquaredMultiplier);
        m_nState = secondState;
        // Outputs are positive, so the bucket is the top five of 31 bits.
        const int first = m_anTable[static_cast<unsigned>(m_nOutput) >> kBucketShift];
        m_anTable[static_cast<unsigned>(m_nOutput) >> kBucketShift] = firstState;
        const int second = m_anTable[static_cast<unsigned>(first) >> kBucketShift];
        m_anTable[static_cast<unsigned>(first) >> kBucketShift] = secondState;
        m_nOutput = second;

        const double u = 2.0 * UniformFromOutput(first) - 1.0;
        const double v = 2.0 * UniformFromOutput(second) - 1.0;
        const double s = u * u + v * v;
        // Every attempt is stored and only an accepted one is kept, so that
        // the loop does not branch on the outcome, which is unpredictable.
        pPairs[accepted] = CPolarPair{first, second};
        accepted += static_cast<std::size_t>(static_cast<unsigned>(s < 1.0) & static_cast<unsigned>(s != 0.0));
    }
}

void CPolarPairSource::Store() const
{
    g_nRandomSeed = m_nState;
    for (int j = 0; j < kShuffleTableSize; ++j)
        g_anShuffleTable[j] = m_anTable[j];
    g_nShuffleOutput = m_nOutput;
}

void CPolarPairSource::Store(CRandomSourceState& state, const CPolarPair& lastPair, bool bKeptWaits) const
{
    state.nSeed = m_nState;
    for (int j = 0; j < kShuffleTableSize; ++j)
        state.anShuffleTable[j] = m_anTable[j];
    state.nShuffleOutput = m_nOutput;
    double returned = 0.0;
    ComputePolarDeviates(lastPair, &returned, &state.dCachedGaussian);
    state.bGaussianCached = bKeptWaits;
}

void ComputePolarDeviates(const CPolarPair& pair, double* pReturned, double* pKept)
{
    const double u = 2.0 * UniformFromOutput(pair.nFirstOutput) - 1.0;
    const double v = 2.0 * UniformFromOutput(pair.nSecondOutput) - 1.0;
    const double s = u * u + v * v;
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    *pReturned = v * f;
    *pKept = u * f;
}

namespace {

double DrawUniform(int* pSeed, int* pTable, int* pOutput)
{
    if (*pSeed <= 0 || *pOutput == 0) {
        // A negative seed restarts from its negation; zero, a positive seed
        // and the most negative one, whose negation does not exist in 32
        // bits, restart from 1.
        *pSeed = (*pSeed < 0 && *pSeed != std::numeric_limits<int>::min()) ? -*pSeed : 1;
        *pOutput = RestartShuffleTable(pSeed, pTable);
    }
    *pSeed = AdvanceState(*pSeed);
    const int j = *pOutput / kBucketDivisor;
    *pOutput = pTable[j];
    pTable[j] = *pSeed;
    return UniformFromOutput(*pOutput);
}

// The flag is the process-wide BOOL or a state's bool.
template <typename Flag, typename DrawUniformOnce>
double DrawGaussian(Flag* pCached, double* pCachedValue, DrawUniformOnce drawUniform)
{
    if (*pCached) {
        *pCached = false;
        return *pCachedValue;
    }
    double u = 0.0;
    double v = 0.0;
    double s = 0.0;
    do {
        u = 2.0 * drawUniform() - 1.0;
        v = 2.0 * drawUniform() - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    *pCachedValue = u * f;
    *pCached = true;
    return v * f;
}

}  // namespace

double NextUniform(int* pSeed) { return DrawUniform(pSeed, g_anShuffleTable, &g_nShuffleOutput); }

double NextGaussian(int* pSeed)
{
    return DrawGaussian(&g_bGaussianCached, &g_dCachedGaussian, [pSeed] { return NextUniform(pSeed); });
}

double NextUniform(CRandomSourceState& state)
{
    return DrawUniform(&state.nSeed, state.anShuffleTable, &state.nShuffleOutput);
}

double NextGaussian(CRandomSourceState& state)
{
    return DrawGaussian(&state.bGaussianCached, &state.dCachedGaussian, [&state] { return NextUniform(state); });
}

void DrawDiscardedGaussian(CRandomSourceState& state)
{
    state.nSeed = -state.nStart;
    NextGaussian(state);
}

CRandomSourceState TakeRandomSourceSnapshot()
{
    CRandomSourceState state;
    state.nSeed = g_nRandomSeed;
    for (int j = 0; j < kShuffleTableSize; ++j)
        state.anShuffleTable[j] = g_anShuffleTable[j];
    state.nShuffleOutput = g_nShuffleOutput;
    state.bGaussianCached = g_bGaussianCached != 0;
    state.dCachedGaussian = g_dCachedGaussian;
    return state;
}

void RestoreRandomSourceSnapshot(const CRandomSourceState& state)
{
    g_nRandomSeed = state.nSeed;
    for (int j = 0; j < kShuffleTableSize; ++j)
        g_anShuffleTable[j] = state.anShuffleTable[j];
    g_nShuffleOutput = state.nShuffleOutput;
    g_bGaussianCached = state.bGaussianCached;
    g_dCachedGaussian = state.dCachedGaussian;
}

void ResetRandomSourceForTesting()
{
    g_nRandomSeed = 0;
    for (int& entry : g_anShuffleTable)
        entry = 0;
    g_nShuffleOutput = 0;
    g_dUniformUpperBound = 1.0 - 1.2e-7;
    g_bGaussianCached = 0;
    g_dCachedGaussian = 0.0;
}
