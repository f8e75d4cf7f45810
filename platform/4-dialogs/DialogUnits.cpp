#include "platform/4-dialogs/private/DialogUnits.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <cmath>

namespace {

// The size of the system's dialog font, for templates that name none.
constexpr int kDefaultPointSize = 8;

// Fonts with the widths and heights of Arial, which is close to
// "MS Sans Serif", in the order they are preferred.
constexpr const char* kSansSerifFamilies[] = {"Liberation Sans", "Arimo"};

constexpr int kLetterCount = 52;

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
    int pointSize = kDefaultPointSize;
    if (pTemplate && (pTemplate->dwStyle & DS_SETFONT)) {
        if (pTemplate->wPointSize > 0)
            pointSize = pTemplate->wPointSize;
        // The desktop's font is much wider than the one the texts were
        // fitted to, so they would not fit their controls in it.
        const QString name = QString::fromUtf8(pTemplate->lpszFontName ? pTemplate->lpszFontName : "");
        if (name.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0) {
            for (const char* pszFamily : kSansSerifFamilies) {
                if (QFontDatabase::hasFamily(QString::fromLatin1(pszFamily))) {
                    font = QFont(QString::fromLatin1(pszFamily));
                    break;
                }
            }
        }
    }
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    return font;
}

CDialogBaseUnits AfxDialogBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // A line of text takes the ascent and descent together rounded up, which
    // can be a pixel more than the two rounded one by one: a static eight
    // units high must hold its line.
    const int height = static_cast<int>(std::ceil(QFontMetricsF(font).height()));
    return CDialogBaseUnits{letters > 0 ? letters : kLetterCount, height > 0 ? height : 1};
}

CRect AfxMapDialogUnits(const RECT& rect, const CDialogBaseUnits& baseUnits)
{
    // A horizontal unit is a quarter of the average width, a vertical unit an
    // eighth of the height. The average is kept as the exact fraction, not
    // rounded to whole pixels, so that a control has the same room for its
    // text, measured in the font's own letters, as it was laid out with.
    const LONG horizontal = kLetterCount * 4;
    return CRect(MulDiv(rect.left, baseUnits.lettersWidth, horizontal), MulDiv(rect.top, baseUnits.height, 8),
                 MulDiv(rect.right, baseUnits.lettersWidth, horizontal), MulDiv(rect.bottom, baseUnits.height, 8));
}
