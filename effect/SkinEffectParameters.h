#pragma once
// The effect's three parameters: their start values, the ranges the user
// chooses them from (the Controls dialog and corvane-apply check the same),
// and the wider bounds inside which the pass itself accepts them.

// Whole numbers from nLeast to nMost, both included.
struct CParameterRange {
    int nLeast;
    int nMost;

    constexpr bool Contains(long long nValue) const { return nValue >= nLeast && nValue <= nMost; }
};

constexpr CParameterRange kDetailVariationRange{1, 20};
constexpr CParameterRange kSmoothnessRange{0, 9};
constexpr CParameterRange kCenterWeightPercentRange{1, 100};
// The Controls dialog's check of the typed detail variation lets 0 through
// as well; what Apply stores is then the up-down's position, which never
// leaves kDetailVariationRange.
constexpr CParameterRange kTypedDetailVariationRange{0, kDetailVariationRange.nMost};

constexpr int kDefaultDetailVariation = 5;
constexpr int kDefaultSmoothness = 2;
constexpr int kDefaultCenterWeightPercent = 40;

// The centre weight is chosen in whole percent and kept as this fraction;
// the window program and corvane-apply compute it alike, so that both run
// the pass on the very same double.
constexpr double CenterWeightOfPercent(int nPercent) { return nPercent * 0.01; }

struct CSkinEffectParameters {
    int m_nDetailVariation = kDefaultDetailVariation;
    int m_nSmoothness = kDefaultSmoothness;
    double m_dCenterWeight = CenterWeightOfPercent(kDefaultCenterWeightPercent);
};

// What the pass accepts. The detail variation is at most the height of the
// detail table; so every block value lies within +-184 (a deviate of the
// polar method stays within +-9.2), and with a smoothness up to 1000 a
// window of up to 2001 x 2001 cells sums to well inside 32 bits. A
// smoothness below 0 smooths nothing, as 0 does.
constexpr CParameterRange kPassDetailVariationRange{0, kDetailVariationRange.nMost};
constexpr int kMostPassSmoothness = 1000;
constexpr double kLeastCenterWeight = 0.0;
constexpr double kMostCenterWeight = 1.0;

// Written so that a centre weight that is not a number fails as well.
constexpr bool IsWithinPassBounds(const CSkinEffectParameters& params)
{
    return kPassDetailVariationRange.Contains(params.m_nDetailVariation) &&
           params.m_nSmoothness <= kMostPassSmoothness && params.m_dCenterWeight >= kLeastCenterWeight &&
           params.m_dCenterWeight <= kMostCenterWeight;
}
