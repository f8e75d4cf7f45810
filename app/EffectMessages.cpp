/*
 * Turns a result of the effect pass into a fixed English sentence; the strings are literals, so
 * the caller frees nothing.
 */
#include "app/EffectMessages.h"

#include "effect/SkinEffectParameters.h"

LPCTSTR GetSkinEffectResultText(SkinEffectResult result)
{
    switch (result) {
    case SkinEffectResult::Applied:
        return "The skin effect was applied.";
    case SkinEffectResult::NotPlain24Bit:
        return "The skin effect works on 24-bit images only.";
    case SkinEffectResult::TopDown:
        return "The skin effect works on 24-bit images stored bottom-up only; this one is stored top-down.";
    case SkinEffectResult::BitsShorterThanRows:
        return "The skin effect cannot treat this 24-bit image: its bits end before its rows do.";
    case SkinEffectResult::BadParameters:
        // The sentence below spells these bounds out, so moving one, say the most smoothness from
        // 1000 to 500, stops the build until text and check are changed too.
        static_assert(kPassDetailVariationRange.nLeast == 0 && kPassDetailVariationRange.nMost == 20 &&
                          kMostPassSmoothness == 1000 && kLeastCenterWeight == 0.0 && kMostCenterWeight == 1.0,
                      "the text names the pass's bounds");
        return "The detail variation must lie between 0 and 20, the smoothness at most 1000 and the centre weight "
               "between 0 and 1.";
    case SkinEffectResult::OutOfMemory:
        return "There is not enough memory for the skin effect. The image was not changed.";
    case SkinEffectResult::Cancelled:
        return "The skin effect was cancelled.";
    }
    // Reached only by a value that matches no case above, so the message box still gets a text.
    return "The skin effect failed.";
}
