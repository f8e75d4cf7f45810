#include "platform/4-dialogs/private/DialogUnits.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace {

// The size of the system's dialog font, for templates that name none.
constexpr int kDefaultPointSize = 8;

// MulDiv: the product is taken in 64 bits and the quotient rounded to the
// nearest whole number, halves away from zero.
LONG MulDiv(LONG number, LONG numerator, LONG denominator)
{
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = denominator / 2;
    return static_cast<LONG>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

QFont AfxDialogFont(const CDialogTemplate* pTemplate)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    int pointSize = kDefaultPointSize;
    if (pTemplate && (pTemplate->dwStyle & DS_SETFONT) && pTemplate->wPointSize > 0)
        pointSize = pTemplate->wPointSize;
    font.setPointSize(pointSize);
    return font;
}

CSize AfxDialogBaseUnits(const QFont& font)
{
    // The average width is that of the 52 letters, halved with rounding the
    // way the system's dialog manager has always computed it.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const LONG averageWidth = (letters / 26 + 1) / 2;
    return CSize(averageWidth > 0 ? averageWidth : 1, metrics.height() > 0 ? metrics.height() : 1);
}

CRect AfxMapDialogUnits(const RECT& rect, CSize baseUnits)
{
    // A horizontal unit is a quarter of the average width, a vertical unit an
    // eighth of the height.
    return CRect(MulDiv(rect.left, baseUnits.cx, 4), MulDiv(rect.top, baseUnits.cy, 8),
                 MulDiv(rect.right, baseUnits.cx, 4), MulDiv(rect.bottom, baseUnits.cy, 8));
}
