#include "effect/RandomSource.h"

#include <cmath>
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
constexpr double kOutputScale = 1.0 / kModulus;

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

}  // namespace

double NextUniform(int* pSeed)
{
    if (*pSeed <= 0 || g_nShuffleOutput == 0) {
        // A negative seed restarts from its negation; zero, a positive seed
        // and the most negative one, whose negation does not exist in 32
        // bits, restart from 1.
        *pSeed = (*pSeed < 0 && *pSeed != std::numeric_limits<int>::min()) ? -*pSeed : 1;
        for (int j = kShuffleTableSize + kWarmUpSteps - 1; j >= 0; --j) {
            *pSeed = AdvanceState(*pSeed);
            if (j < kShuffleTableSize)
                g_anShuffleTable[j] = *pSeed;
        }
        g_nShuffleOutput = g_anShuffleTable[0];
    }
    *pSeed = AdvanceState(*pSeed);
    const int j = g_nShuffleOutput / kBucketDivisor;
    g_nShuffleOutput = g_anShuffleTable[j];
    g_anShuffleTable[j] = *pSeed;
    const double t = g_nShuffleOutput * kOutputScale;
    return t > g_dUniformUpperBound ? g_dUniformUpperBound : t;
}

double NextGaussian(int* pSeed)
{
    if (g_bGaussianCached) {
        g_bGaussianCached = 0;
        return g_dCachedGaussian;
    }
    double u = 0.0;
    double v = 0.0;
    double s = 0.0;
    do {
        u = 2.0 * NextUniform(pSeed) - 1.0;
        v = 2.0 * NextUniform(pSeed) - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    g_dCachedGaussian = u * f;
    g_bGaussianCached = 1;
    return v * f;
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
