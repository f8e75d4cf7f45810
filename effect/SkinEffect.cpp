/*
 * Prepares what a pass over a picture needs: the refusal for an unfit pixel form, the detail
 * table, the kernel to run and the picture's rows counted from the top. The rows point into the
 * picture's own bits, so they hold only as long as those bits do.
 */
#include "effect/SkinEffect.h"

#include "effect/SkinEffectRows.h"

SkinEffectResult SkinEffectRefusalOf(DibPixelForm form)
{
    switch (form) {
    case DibPixelForm::TopDown:
        return SkinEffectResult::TopDown;
    case DibPixelForm::BitsShorterThanRows:
        return SkinEffectResult::BitsShorterThanRows;
    default:
        return SkinEffectResult::NotPlain24Bit;
    }
}

void BuildDetailTable(int nDetailVariation, int* pTable)
{
    const double dv = nDetailVariation;
    const double fallingPart = dv - dv * 0.1875;
    constexpr double kOneOver135 = 1.0 / 135;
    for (int k = 0; k <= 120; ++k)
        pTable[k] = nDetailVariation;
    // The sum stays positive for a variation of 0 or more, so adding 0.5 and truncating rounds
    // half up. With 20 the falling part is 16.25, and entry 255 is 20.5 - 16.25 = 4.25, stored as
    // 4.
    for (int k = 121; k < kDetailTableSize; ++k)
        pTable[k] = static_cast<int>((120 - k) * fallingPart * kOneOver135 + dv + 0.5);
}

bool IsSkinEffectKernelAvailable(SkinEffectKernel kernel)
{
    switch (kernel) {
    case SkinEffectKernel::Avx2:
        return HasAvx2();
    case SkinEffectKernel::Sse2:
        return HasSse2();
    default:
        return true;
    }
}

SkinEffectKernel ResolveSkinEffectKernel(SkinEffectKernel requested)
{
    if (requested != SkinEffectKernel::Automatic && IsSkinEffectKernelAvailable(requested))
        return requested;
    if (HasAvx2())
        return SkinEffectKernel::Avx2;
    return HasSse2() ? SkinEffectKernel::Sse2 : SkinEffectKernel::Scalar;
}

CSkinEffectRows SkinEffectRowsOf(const CDib& dib)
{
    if (dib.GetPixelForm() == DibPixelForm::Empty)
        return CSkinEffectRows();
    const CSize size = dib.GetSizeInPixels();
    const auto stride = static_cast<std::ptrdiff_t>(dib.GetRowStride());
    // The top row lies last in memory: 4 rows of stride 12 start at byte 36 and step by -12.
    return CSkinEffectRows{dib.m_pBits + (size.cy - 1) * stride, -stride, static_cast<int>(size.cx),
                           static_cast<int>(size.cy)};
}
