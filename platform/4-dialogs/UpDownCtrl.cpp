/*
 * Implements the up-down control: a Qt widget with two arrow buttons, and the control class that
 * keeps the position and range. A click, or an arrow key pressed in the widget or its buddy, ends
 * in Step, which moves the position by one, writes it to the buddy if the style asks for it and
 * tells the parent with a scroll message. The widget holds the buddy pointer and the control holds
 * the numbers, so the control reaches its buddy through the widget, which must be attached before
 * a buddy can be set. The UDM messages lead to the same methods as direct calls.
 */
#include "platform/4-dialogs/Controls.h"
#include "platform/4-dialogs/IntegerText.h"

#include "platform/3-window/private/WndQt.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

namespace {

// The up-down's widget: two arrow buttons that repeat while held. It watches
// the buddy's keys for UDS_ARROWKEYS; the buddy is kept as a widget pointer
// so that a buddy that goes first leaves nothing dangling.
class CUpDownWidget : public QWidget {
public:
    CUpDownWidget(QWidget* pParent, bool bHorizontal) : QWidget(pParent)
    {
        QBoxLayout* pLayout = bHorizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                                          : static_cast<QBoxLayout*>(new QVBoxLayout(this));
        pLayout->setContentsMargins(0, 0, 0, 0);
        pLayout->setSpacing(0);
        // In a horizontal control the left arrow steps down; in a vertical
        // one the top arrow steps up.
        m_pUp = MakeArrow(bHorizontal ? Qt::RightArrow : Qt::UpArrow);
        m_pDown = MakeArrow(bHorizontal ? Qt::LeftArrow : Qt::DownArrow);
        pLayout->addWidget(bHorizontal ? m_pDown : m_pUp);
        pLayout->addWidget(bHorizontal ? m_pUp : m_pDown);
        // With auto-repeat on, a held button emits clicked again and again, and each one is a full
        // step with its own message to the parent.
        connect(m_pUp, &QToolButton::clicked, this, [this] { OnArrow(+1); });
        connect(m_pDown, &QToolButton::clicked, this, [this] { OnArrow(-1); });
    }

    // Null takes the buddy away. The event filter moves together with the pointer, so at most one
    // buddy has its keys watched.
    void SetBuddy(QWidget* pBuddy)
    {
        if (m_pBuddy)
            m_pBuddy->removeEventFilter(this);
        m_pBuddy = pBuddy;
        if (m_pBuddy)
            m_pBuddy->installEventFilter(this);
    }
    QWidget* Buddy() const { return m_pBuddy.data(); }

    QToolButton* UpArrow() const { return m_pUp; }
    QToolButton* DownArrow() const { return m_pDown; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        // Returning true swallows the key, so an edit control does not also move its caret; keys
        // that cause no step go on to the buddy.
        if (pWatched == m_pBuddy && pEvent->type() == QEvent::KeyPress && StepForKey(static_cast<QKeyEvent*>(pEvent)))
            return true;
        return QWidget::eventFilter(pWatched, pEvent);
    }

    void keyPressEvent(QKeyEvent* pEvent) override
    {
        if (!StepForKey(pEvent))
            QWidget::keyPressEvent(pEvent);
    }

private:
    QToolButton* MakeArrow(Qt::ArrowType arrow)
    {
        auto* pButton = new QToolButton(this);
        pButton->setArrowType(arrow);
        pButton->setAutoRepeat(true);
        pButton->setFocusPolicy(Qt::NoFocus);
        // Ignored lets the layout shrink the buttons below their size hints, so both fit into a
        // control as low as an edit field.
        pButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return pButton;
    }

    // Looked up afresh at each use; null while no up-down control is attached to this widget, and
    // callers then do nothing.
    CSpinButtonCtrl* Control() const { return dynamic_cast<CSpinButtonCtrl*>(AfxWndFromWidget(this)); }

    void OnArrow(int nDirection)
    {
        CSpinButtonCtrl* pControl = Control();
        if (!pControl)
            return;
        // A click leaves the focus in the buddy, where the value shows.
        if (m_pBuddy && m_pBuddy->focusPolicy() != Qt::NoFocus)
            m_pBuddy->setFocus(Qt::MouseFocusReason);
        pControl->Step(nDirection);
    }

    // True when the key was used up as a step. Without UDS_ARROWKEYS no key is, and only the
    // arrows along the control's own direction count.
    bool StepForKey(QKeyEvent* pEvent)
    {
        CSpinButtonCtrl* pControl = Control();
        if (!pControl || !(pControl->GetStyle() & UDS_ARROWKEYS))
            return false;
        const bool bHorizontal = (pControl->GetStyle() & UDS_HORZ) != 0;
        const int up = bHorizontal ? Qt::Key_Right : Qt::Key_Up;
        const int down = bHorizontal ? Qt::Key_Left : Qt::Key_Down;
        if (pEvent->key() != up && pEvent->key() != down)
            return false;
        pControl->Step(pEvent->key() == up ? +1 : -1);
        return true;
    }

    QToolButton* m_pUp;
    QToolButton* m_pDown;
    QPointer<QWidget> m_pBuddy;
};

CUpDownWidget* UpDownWidgetOf(const CSpinButtonCtrl* pControl)
{
    return dynamic_cast<CUpDownWidget*>(AfxGetWidget(pControl));
}

std::string FormatWithThousands(int value, bool bThousands)
{
    // Widened before the sign is turned, as the smallest int has no positive counterpart in an
    // int. The sign stays out of the digits, or -100 would come out as "-,100".
    std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    if (bThousands) {
        // Works from the right so that earlier inserts do not shift later places: 1234567 gets
        // commas at 4 and then 1, giving "1,234,567". Stopping at 0 keeps "123" from starting with
        // a comma.
        for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
            digits.insert(static_cast<std::size_t>(i), 1, ',');
    }
    return value < 0 ? "-" + digits : digits;
}

}  // namespace

bool CSpinButtonCtrl::CreateWidget(CREATESTRUCT& cs)
{
    QWidget* pParent = AfxGetWidget(CWnd::FromHandle(cs.hwndParent));
    const DWORD dwStyle = static_cast<DWORD>(cs.style);

    // The window created just before this one is the last child of the same
    // parent that belongs to a window, since Qt keeps children in creation
    // order.
    QWidget* pAutoBuddy = nullptr;
    if (pParent && (dwStyle & UDS_AUTOBUDDY)) {
        const QObjectList& siblings = pParent->children();
        // Runs before the new widget exists, so the control cannot find itself. Children without a
        // window of their own, such as layouts or plain Qt widgets, are passed over.
        for (auto it = siblings.rbegin(); it != siblings.rend() && !pAutoBuddy; ++it) {
            auto* pSibling = qobject_cast<QWidget*>(*it);
            if (pSibling && AfxWndFromWidget(pSibling))
                pAutoBuddy = pSibling;
        }
    }

    auto* pWidget = new CUpDownWidget(pParent, (dwStyle & UDS_HORZ) != 0);
    pWidget->setFocusPolicy((dwStyle & WS_TABSTOP) ? Qt::TabFocus : Qt::NoFocus);
    pWidget->setGeometry(cs.x, cs.y, std::max(cs.cx, 0), std::max(cs.cy, 0));
    // Must come before SetBuddy, which finds the widget through the control and does nothing
    // without one.
    AfxAttachWidget(this, pWidget, false);
    if (pAutoBuddy)
        SetBuddy(AfxWndFromWidget(pAutoBuddy));
    return true;
}

// Leaves the position and the buddy's text alone; the position is brought into the new range when
// it is next read, set or stepped. The lower limit may be the larger number.
void CSpinButtonCtrl::SetRange(short nLower, short nUpper)
{
    m_nLower = nLower;
    m_nUpper = nUpper;
}

int CSpinButtonCtrl::SetPos(int nPos)
{
    const int nOld = m_nPos;
    // The limits are put in order first, because std::clamp requires low not to exceed high.
    m_nPos = std::clamp(nPos, std::min<int>(m_nLower, m_nUpper), std::max<int>(m_nLower, m_nUpper));
    WriteBuddy();
    return nOld;
}

// Computes the position without changing the control. Returns false with the clamped last position
// when there is no buddy or its text does not parse; commas in the text are accepted.
bool CSpinButtonCtrl::PositionFromBuddy(int& nPos) const
{
    const int low = std::min<int>(m_nLower, m_nUpper);
    const int high = std::max<int>(m_nLower, m_nUpper);
    CWnd* pBuddy = GetBuddy();
    CString text;
    long long value = 0;
    if (pBuddy) {
        pBuddy->GetWindowText(text);
        if (AfxParseInteger(text, low, high, value, true)) {
            nPos = static_cast<int>(value);
            return true;
        }
    }
    // Text that is no number in range leaves the last good position, which
    // a later change of the range may have left outside it.
    nPos = std::clamp(m_nPos, low, high);
    return false;
}

bool CSpinButtonCtrl::ReadBuddy() { return PositionFromBuddy(m_nPos); }

DWORD CSpinButtonCtrl::GetPos()
{
    const bool bValid = ReadBuddy();
    // The low word carries the position as 16 bits and the high word is 1 on failure: -1 read from
    // the buddy gives 0x0000FFFF. Callers must cast the low word to short to get the sign back.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(static_cast<short>(m_nPos)), bValid ? 0 : 1));
}

// Gives the same result as GetPos but works on a local, so the stored position stays as it was.
DWORD CSpinButtonCtrl::PeekPos() const
{
    int nPos = 0;
    const bool bValid = PositionFromBuddy(nPos);
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(static_cast<short>(nPos)), bValid ? 0 : 1));
}

void CSpinButtonCtrl::WriteBuddy()
{
    if (!(m_dwStyle & UDS_SETBUDDYINT))
        return;
    if (CWnd* pBuddy = GetBuddy())
        pBuddy->SetWindowText(FormatWithThousands(m_nPos, !(m_dwStyle & UDS_NOTHOUSANDS)).c_str());
}

void CSpinButtonCtrl::Step(int nDirection)
{
    // Takes in what was typed since the last step: with 50 typed over an old 7, one step up gives
    // 51. Without this style the stored position counts.
    if (m_dwStyle & UDS_SETBUDDYINT)
        ReadBuddy();
    const int low = std::min<int>(m_nLower, m_nUpper);
    const int high = std::max<int>(m_nLower, m_nUpper);
    // Up moves towards the upper limit, which may be the smaller number.
    const int delta = (m_nUpper >= m_nLower) ? nDirection : -nDirection;
    // With a lower limit of 100 and an upper of 0, a step up from 40 gives 39. In a range of 0 to
    // 10, a step up from 10 gives 11, which becomes 0 with UDS_WRAP and stays 10 without.
    int next = m_nPos + delta;
    if (next > high)
        next = (m_dwStyle & UDS_WRAP) ? low : high;
    else if (next < low)
        next = (m_dwStyle & UDS_WRAP) ? high : low;
    m_nPos = next;
    WriteBuddy();

    // Sent after the position and the buddy's text are updated, so a handler that asks for either
    // sees the new value. The position travels as 16 bits in the high word of wParam.
    if (CWnd* pParent = GetParent()) {
        const UINT message = (m_dwStyle & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        pParent->SendMessage(message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(static_cast<short>(m_nPos))),
                             reinterpret_cast<LPARAM>(GetSafeHwnd()));
    }
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy)
{
    CUpDownWidget* pWidget = UpDownWidgetOf(this);
    if (!pWidget)
        return nullptr;
    // Fetched before the widget's pointer is replaced, since that is the only record of the old
    // buddy.
    CWnd* pOld = GetBuddy();
    pWidget->SetBuddy(AfxGetWidget(pWndBuddy));
    AlignToBuddy();
    return pOld;
}

CWnd* CSpinButtonCtrl::GetBuddy() const
{
    CUpDownWidget* pWidget = UpDownWidgetOf(this);
    return pWidget ? AfxWndFromWidget(pWidget->Buddy()) : nullptr;
}

void CSpinButtonCtrl::AlignToBuddy()
{
    CUpDownWidget* pWidget = UpDownWidgetOf(this);
    QWidget* pBuddy = pWidget ? pWidget->Buddy() : nullptr;
    if (!pBuddy || pBuddy->parentWidget() != pWidget->parentWidget() || !(m_dwStyle & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)))
        return;
    // The up-down keeps its width and takes the buddy's height; the buddy
    // gives up that width on the side the up-down sits.
    const QRect buddy = pBuddy->geometry();
    // Capped so that the buddy's width cannot fall below zero. On the right, a buddy at x 10 and
    // 100 wide with a 16 wide up-down becomes 84 wide, and the up-down goes to x 94.
    const int width = std::min(pWidget->width(), buddy.width());
    if (m_dwStyle & UDS_ALIGNRIGHT) {
        pBuddy->setGeometry(buddy.x(), buddy.y(), buddy.width() - width, buddy.height());
        pWidget->setGeometry(buddy.x() + buddy.width() - width, buddy.y(), width, buddy.height());
    } else {
        pBuddy->setGeometry(buddy.x() + width, buddy.y(), buddy.width() - width, buddy.height());
        pWidget->setGeometry(buddy.x(), buddy.y(), width, buddy.height());
    }
}

LRESULT CSpinButtonCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case UDM_SETRANGE:
        // The lower limit is in the high word, the upper in the low word.
        SetRange(static_cast<short>(HIWORD(static_cast<DWORD>(lParam))),
                 static_cast<short>(LOWORD(static_cast<DWORD>(lParam))));
        return 0;
    case UDM_GETRANGE:
        // Packed the same way as UDM_SETRANGE takes it, so the result can be sent back unchanged
        // as its lParam.
        return MAKELONG(static_cast<WORD>(m_nUpper), static_cast<WORD>(m_nLower));
    case UDM_SETPOS:
        // The new position is read as a signed 16-bit number; the old one is returned as an
        // unsigned word, so -1 comes back as 65535.
        return static_cast<LRESULT>(
            static_cast<WORD>(static_cast<short>(SetPos(static_cast<short>(LOWORD(static_cast<DWORD>(lParam)))))));
    case UDM_GETPOS:
        return static_cast<LRESULT>(GetPos());
    case UDM_SETBUDDY: {
        CWnd* pOld = SetBuddy(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
        return reinterpret_cast<LRESULT>(pOld ? pOld->GetSafeHwnd() : nullptr);
    }
    case UDM_GETBUDDY: {
        CWnd* pBuddy = GetBuddy();
        return reinterpret_cast<LRESULT>(pBuddy ? pBuddy->GetSafeHwnd() : nullptr);
    }
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
