#include "platform/4-dialogs/Controls.h"

#include "platform/3-window/Resource.h"
#include "platform/3-window/private/ResourceQt.h"
#include "platform/3-window/private/WndQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)

namespace {

// The property that keeps a static's text as it was set, '&' included,
// while the label shows it with the mnemonic resolved.
constexpr const char* kRawTextProperty = "corvaneRawText";

QString FromUtf8(LPARAM lParam)
{
    const auto* text = reinterpret_cast<LPCTSTR>(lParam);
    return QString::fromUtf8(text ? text : "");
}

// WM_GETTEXTLENGTH and WM_GETTEXT for a control whose text is `text`;
// -1 when the message is neither.
LRESULT AnswerTextQuery(UINT message, WPARAM wParam, LPARAM lParam, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (message == WM_GETTEXTLENGTH)
        return static_cast<LRESULT>(bytes.size());
    if (wParam == 0 || lParam == 0)
        return 0;
    const std::size_t nCopy = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), wParam - 1);
    auto* pBuffer = reinterpret_cast<char*>(lParam);
    std::memcpy(pBuffer, bytes.constData(), nCopy);
    pBuffer[nCopy] = '\0';
    return static_cast<LRESULT>(nCopy);
}

bool IsTextQuery(UINT message) { return message == WM_GETTEXT || message == WM_GETTEXTLENGTH; }

QWidget* ParentWidgetOf(const CREATESTRUCT& cs) { return AfxGetWidget(CWnd::FromHandle(cs.hwndParent)); }

void PlaceWidget(QWidget* pWidget, const CREATESTRUCT& cs)
{
    pWidget->setGeometry(cs.x, cs.y, std::max(cs.cx, 0), std::max(cs.cy, 0));
}

// Controls that take the focus: by Tab only with WS_TABSTOP; by a click in
// any case, as the system's controls do.
void SetFocusPolicyFromStyle(QWidget* pWidget, DWORD dwStyle)
{
    pWidget->setFocusPolicy((dwStyle & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
}

// Tells the parent window about a click or a change of the control bound to
// pWidget. The widget is the key rather than the window object, so that a
// signal arriving after the window object is gone does nothing.
void NotifyParent(const QWidget* pWidget, UINT nCode)
{
    CWnd* pWnd = AfxWndFromWidget(pWidget);
    if (!pWnd)
        return;
    if (CWnd* pParent = pWnd->GetParent()) {
        const WORD id = static_cast<WORD>(pWnd->GetDlgCtrlID());
        pParent->SendMessage(WM_COMMAND, MAKEWPARAM(id, static_cast<WORD>(nCode)),
                             reinterpret_cast<LPARAM>(pWnd->GetSafeHwnd()));
    }
}

// "&File" shows as "File" with F marked; "&&" is a plain ampersand.
QString WithoutMnemonic(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        else if (text[i] == '&')
            continue;
        shown += text[i];
    }
    return shown;
}

// A one-line edit. With ES_NUMBER it refuses every typed character that is
// not a digit; like the system's edit it judges the keys, not the text, so
// text that the program put there (or a paste) stays as it is. It can also
// tell how much room its text has, which an edit without ES_AUTOHSCROLL must
// not exceed.
class CEditWidget : public QLineEdit {
public:
    CEditWidget(QWidget* pParent, bool bDigitsOnly) : QLineEdit(pParent), m_bDigitsOnly(bDigitsOnly) {}

    int TextRoom() const
    {
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        const QMargins margins = textMargins();
        // QLineEdit keeps two pixels free on each side of the text.
        return contents.width() - margins.left() - margins.right() - 4;
    }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override
    {
        const bool bCommand = pEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const QString typed = pEvent->text();
        if (m_bDigitsOnly && !bCommand && !typed.isEmpty() && typed.front().isPrint() &&
            std::any_of(typed.begin(), typed.end(), [](QChar c) { return c < u'0' || c > u'9'; })) {
            pEvent->accept();
            QApplication::beep();
            return;
        }
        QLineEdit::keyPressEvent(pEvent);
    }

private:
    bool m_bDigitsOnly;
};

// Without ES_AUTOHSCROLL the text must fit in the visible width: a change
// that would make it longer is refused. Text set by the program is never
// checked, as the system's edit does not check it either.
class CFitWidthValidator : public QValidator {
public:
    explicit CFitWidthValidator(CEditWidget* pEdit) : QValidator(pEdit), m_pEdit(pEdit) {}

    State validate(QString& input, int&) const override
    {
        return QFontMetrics(m_pEdit->font()).horizontalAdvance(input) > m_pEdit->TextRoom() ? Invalid : Acceptable;
    }

private:
    CEditWidget* m_pEdit;
};

// A static's text wraps at word boundaries only where the static has room
// for a second line. In a static one line high a wrapped text would lose its
// last words below the bottom edge, where an unwrapped one shows all that
// fits.
class CStaticLabel : public QLabel {
public:
    CStaticLabel(QWidget* pParent, bool bWraps) : QLabel(pParent), m_bWraps(bWraps) {}

protected:
    // A hidden widget has its resize event once it is shown, so a static
    // placed before its dialog shows is judged when it shows.
    void resizeEvent(QResizeEvent* pEvent) override
    {
        QLabel::resizeEvent(pEvent);
        // Two lines as the label lays them out.
        const QRect room(0, 0, 1 << 16, 1 << 16);
        const int twoLines = QFontMetrics(font()).boundingRect(room, 0, QStringLiteral("X\nX")).height();
        // Setting the flag lays the label out again even when it is
        // unchanged, so only a change is passed on.
        const bool bWrap = m_bWraps && height() >= twoLines;
        if (wordWrap() != bWrap)
            setWordWrap(bWrap);
    }

private:
    bool m_bWraps;
};

QPixmap LoadIconPixmap(UINT nIDIcon)
{
    const QIcon icon = AfxLoadIcon(nIDIcon);
    // The system draws a dialog's icon at its standard 32 x 32 size.
    return icon.isNull() ? QPixmap() : icon.pixmap(32, 32);
}

}  // namespace

// Buttons.

bool CButton::CreateWidget(CREATESTRUCT& cs)
{
    QWidget* pParent = ParentWidgetOf(cs);
    const DWORD dwStyle = static_cast<DWORD>(cs.style);
    QWidget* pWidget = nullptr;
    switch (dwStyle & BS_TYPEMASK) {
    case BS_GROUPBOX:
        pWidget = new QGroupBox(pParent);
        pWidget->setFocusPolicy(Qt::NoFocus);
        break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        auto* pBox = new QCheckBox(pParent);
        pBox->setTristate((dwStyle & BS_TYPEMASK) == BS_3STATE || (dwStyle & BS_TYPEMASK) == BS_AUTO3STATE);
        QObject::connect(pBox, &QAbstractButton::clicked, pBox, [pBox] { NotifyParent(pBox, BN_CLICKED); });
        pWidget = pBox;
        break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        auto* pRadio = new QRadioButton(pParent);
        pRadio->setAutoExclusive((dwStyle & BS_TYPEMASK) == BS_AUTORADIOBUTTON);
        QObject::connect(pRadio, &QAbstractButton::clicked, pRadio, [pRadio] { NotifyParent(pRadio, BN_CLICKED); });
        pWidget = pRadio;
        break;
    }
    default: {
        auto* pButton = new QPushButton(pParent);
        // Enter is the dialog's business: it clicks the focused push button
        // or sends the default button's id, so Qt's own default-button
        // handling stays out of the way.
        pButton->setAutoDefault(false);
        pButton->setDefault((dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        QObject::connect(pButton, &QAbstractButton::clicked, pButton, [pButton] { NotifyParent(pButton, BN_CLICKED); });
        pWidget = pButton;
        break;
    }
    }
    if ((dwStyle & BS_TYPEMASK) != BS_GROUPBOX)
        SetFocusPolicyFromStyle(pWidget, dwStyle);
    PlaceWidget(pWidget, cs);
    AfxAttachWidget(this, pWidget, false);
    return true;
}

int CButton::GetCheck() const
{
    auto* pButton = qobject_cast<QAbstractButton*>(AfxGetWidget(this));
    if (auto* pBox = qobject_cast<QCheckBox*>(pButton); pBox && pBox->checkState() == Qt::PartiallyChecked)
        return BST_INDETERMINATE;
    return pButton && pButton->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck)
{
    auto* pButton = qobject_cast<QAbstractButton*>(AfxGetWidget(this));
    if (auto* pBox = qobject_cast<QCheckBox*>(pButton))
        pBox->setCheckState(nCheck == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                        : (nCheck ? Qt::Checked : Qt::Unchecked));
    else if (pButton)
        pButton->setChecked(nCheck != BST_UNCHECKED);
}

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    QWidget* pWidget = AfxGetWidget(this);
    auto* pButton = qobject_cast<QAbstractButton*>(pWidget);
    auto* pGroup = qobject_cast<QGroupBox*>(pWidget);
    switch (message) {
    case WM_SETTEXT:
        if (pButton)
            pButton->setText(FromUtf8(lParam));
        else if (pGroup)
            pGroup->setTitle(FromUtf8(lParam));
        return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return AnswerTextQuery(message, wParam, lParam,
                               pButton ? pButton->text() : (pGroup ? pGroup->title() : QString()));
    case BM_GETCHECK:
        return GetCheck();
    case BM_SETCHECK:
        SetCheck(static_cast<int>(wParam));
        return 0;
    case BM_CLICK:
        if (pButton)
            pButton->click();
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// Statics.

bool CStatic::CreateWidget(CREATESTRUCT& cs)
{
    const DWORD dwStyle = static_cast<DWORD>(cs.style);
    auto* pLabel = new CStaticLabel(ParentWidgetOf(cs), (dwStyle & SS_TYPEMASK) != SS_ICON);
    pLabel->setFocusPolicy(Qt::NoFocus);
    pLabel->setTextFormat(Qt::PlainText);
    switch (dwStyle & SS_TYPEMASK) {
    case SS_CENTER:
        pLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        break;
    case SS_RIGHT:
        pLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
        break;
    default:
        pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        break;
    }
    PlaceWidget(pLabel, cs);
    AfxAttachWidget(this, pLabel, false);
    return true;
}

bool CStatic::SetIconResource(UINT nIDIcon)
{
    auto* pLabel = qobject_cast<QLabel*>(AfxGetWidget(this));
    if (!pLabel)
        return false;
    const QPixmap pixmap = LoadIconPixmap(nIDIcon);
    if (pixmap.isNull())
        return false;
    pLabel->setPixmap(pixmap);
    pLabel->resize(pixmap.size());
    return true;
}

LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* pLabel = qobject_cast<QLabel*>(AfxGetWidget(this));
    if (message == WM_SETTEXT) {
        if (!pLabel || (m_dwStyle & SS_TYPEMASK) == SS_ICON)
            return TRUE;
        const QString text = FromUtf8(lParam);
        pLabel->setProperty(kRawTextProperty, text);
        // A label shows its mnemonic only with a buddy, which the dialog
        // gives it once all controls exist; until then the '&' must not show.
        if (pLabel->buddy())
            pLabel->setText(text);
        else
            pLabel->setText((m_dwStyle & SS_NOPREFIX) ? text : WithoutMnemonic(text));
        return TRUE;
    }
    if (IsTextQuery(message))
        return AnswerTextQuery(message, wParam, lParam,
                               pLabel ? pLabel->property(kRawTextProperty).toString() : QString());
    return CWnd::DefWindowProc(message, wParam, lParam);
}

// Edits.

bool CEdit::CreateWidget(CREATESTRUCT& cs)
{
    const DWORD dwStyle = static_cast<DWORD>(cs.style);
    auto* pEdit = new CEditWidget(ParentWidgetOf(cs), (dwStyle & ES_NUMBER) != 0);
    pEdit->setFrame((dwStyle & WS_BORDER) != 0);
    pEdit->setReadOnly((dwStyle & ES_READONLY) != 0);
    if (dwStyle & ES_CENTER)
        pEdit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    else if (dwStyle & ES_RIGHT)
        pEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!(dwStyle & ES_AUTOHSCROLL))
        pEdit->setValidator(new CFitWidthValidator(pEdit));
    SetFocusPolicyFromStyle(pEdit, dwStyle);
    QObject::connect(pEdit, &QLineEdit::textChanged, pEdit, [pEdit] { NotifyParent(pEdit, EN_CHANGE); });
    PlaceWidget(pEdit, cs);
    AfxAttachWidget(this, pEdit, false);
    return true;
}

void CEdit::SetSel(int nStartChar, int nEndChar)
{
    auto* pEdit = qobject_cast<QLineEdit*>(AfxGetWidget(this));
    if (!pEdit)
        return;
    if (nStartChar < 0) {
        pEdit->deselect();
        return;
    }
    const int length = static_cast<int>(pEdit->text().size());
    const int end = (nEndChar < 0 || nEndChar > length) ? length : nEndChar;
    const int start = std::min(nStartChar, length);
    pEdit->setSelection(start, end - start);
}

void CEdit::LimitText(int nChars)
{
    if (auto* pEdit = qobject_cast<QLineEdit*>(AfxGetWidget(this)))
        // 0 lifts the limit; 32767 is the system edit's own default limit.
        pEdit->setMaxLength(nChars > 0 ? nChars : 32767);
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* pEdit = qobject_cast<QLineEdit*>(AfxGetWidget(this));
    switch (message) {
    case WM_SETTEXT:
        if (pEdit)
            pEdit->setText(FromUtf8(lParam));
        return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return AnswerTextQuery(message, wParam, lParam, pEdit ? pEdit->text() : QString());
    case EM_SETSEL:
        SetSel(static_cast<int>(static_cast<LPARAM>(wParam)), static_cast<int>(lParam));
        return 0;
    case EM_GETSEL: {
        if (!pEdit)
            return 0;
        const int start =
            pEdit->hasSelectedText() ? static_cast<int>(pEdit->selectionStart()) : pEdit->cursorPosition();
        const int end = pEdit->hasSelectedText() ? static_cast<int>(pEdit->selectionEnd()) : start;
        return MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end));
    }
    case EM_LIMITTEXT:
        LimitText(static_cast<int>(wParam));
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

std::unique_ptr<CWnd> AfxCreateControlForClass(LPCTSTR lpszClassName)
{
    const QString name = QString::fromUtf8(lpszClassName ? lpszClassName : "");
    if (name.compare(QLatin1String("Button"), Qt::CaseInsensitive) == 0)
        return std::make_unique<CButton>();
    if (name.compare(QLatin1String("Static"), Qt::CaseInsensitive) == 0)
        return std::make_unique<CStatic>();
    if (name.compare(QLatin1String("Edit"), Qt::CaseInsensitive) == 0)
        return std::make_unique<CEdit>();
    if (name.compare(QLatin1String("msctls_updown32"), Qt::CaseInsensitive) == 0)
        return std::make_unique<CSpinButtonCtrl>();
    return std::make_unique<CWnd>();
}
