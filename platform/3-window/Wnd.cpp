/*
 * Backs window objects with Qt widgets and turns window messages into calls on them. The link runs
 * both ways: a dynamic property on the widget holds the CWnd pointer, and a QPointer in CWndImpl
 * holds the widget. Creation goes from Create through CreateFromStruct to CreateWidget, which must
 * attach a widget before WM_CREATE is sent. A message passes from SendMessage to WindowProc, is
 * offered to OnWndMsg first and falls back to DefWindowProc. Deleting an attached widget ends in
 * OnWidgetDestroyed, unless the window object itself is being destroyed and has cut that
 * connection.
 */
#include "platform/3-window/private/WndQt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {

// The dynamic property that ties a widget to its window.
constexpr const char* kWndProperty = "corvaneWnd";

// Points at the application's pointer, not at the window, so a later change of main window is seen
// without another call to AfxSetMainWndSource.
CWnd* const* g_ppMainWnd = nullptr;

// The toolkit's key for a virtual key, with the text that the key types
// without a modifier; 0 for a key that has none here.
struct CKeyOfVirtualKey {
    int nKey;
    QString strText;
};

// Digits and letters have virtual keys equal to their ASCII codes, so they are mapped by offset:
// 'C' is 'A' + 2, which gives Qt::Key_C and the text "c". Lower case is right because no Shift is
// reported with the key.
CKeyOfVirtualKey KeyOfVirtualKey(WORD vk)
{
    if (vk >= '0' && vk <= '9')
        return {Qt::Key_0 + (vk - '0'), QString(QChar(vk))};
    if (vk >= 'A' && vk <= 'Z')
        return {Qt::Key_A + (vk - 'A'), QString(QChar(vk - 'A' + 'a'))};
    switch (vk) {
    case VK_BACK:
        return {Qt::Key_Backspace, QString()};
    case VK_TAB:
        return {Qt::Key_Tab, QString()};
    case VK_RETURN:
        return {Qt::Key_Return, QString("\r")};
    case VK_ESCAPE:
        return {Qt::Key_Escape, QString()};
    case VK_SPACE:
        return {Qt::Key_Space, QString(" ")};
    case VK_PRIOR:
        return {Qt::Key_PageUp, QString()};
    case VK_NEXT:
        return {Qt::Key_PageDown, QString()};
    case VK_END:
        return {Qt::Key_End, QString()};
    case VK_HOME:
        return {Qt::Key_Home, QString()};
    case VK_LEFT:
        return {Qt::Key_Left, QString()};
    case VK_UP:
        return {Qt::Key_Up, QString()};
    case VK_RIGHT:
        return {Qt::Key_Right, QString()};
    case VK_DOWN:
        return {Qt::Key_Down, QString()};
    case VK_DELETE:
        return {Qt::Key_Delete, QString()};
    default:
        // DefWindowProc takes key 0 as the sign to send no event at all.
        return {0, QString()};
    }
}

}  // namespace

void AfxSetMainWndSource(CWnd* const* ppMainWnd) { g_ppMainWnd = ppMainWnd; }

CWnd* AfxGetMainWnd() { return g_ppMainWnd ? *g_ppMainWnd : nullptr; }

void AfxPumpPendingMessages() { QCoreApplication::processEvents(); }

CString AfxGetWindowSystemName() { return QGuiApplication::platformName().toStdString(); }

// The connection is cut before the widget is deleted; otherwise the deletion would call
// OnWidgetDestroyed, and with it PostNcDestroy, on an owner already in its destructor. A widget
// that is not owned only loses its property, so that FromWidget no longer finds the dying window.
CWndImpl::~CWndImpl()
{
    QObject::disconnect(m_connDestroyed);
    if (QWidget* pWidget = m_pWidget.data()) {
        pWidget->setProperty(kWndProperty, QVariant());
        if (m_bOwnsWidget)
            delete pWidget;
    }
}

// A widget attached earlier is let go, not deleted, even if the window owned it. A null pWidget
// leaves the window without widget or handle.
void CWndImpl::AttachWidget(CWnd* pWnd, QWidget* pWidget, bool bOwnsWidget)
{
    CWndImpl* pImpl = pWnd->m_pImpl.get();
    if (pImpl->m_pWidget)
        DetachWidget(pWnd);
    pImpl->m_pWidget = pWidget;
    pImpl->m_bOwnsWidget = bOwnsWidget;
    // The handle is the address of the CWnd itself, which is what lets FromHandle be a plain cast.
    pWnd->m_hWnd = pWidget ? reinterpret_cast<HWND>(pWnd) : nullptr;
    if (!pWidget)
        return;
    pWidget->setProperty(kWndProperty, QVariant::fromValue(static_cast<void*>(pWnd)));
    pImpl->m_connDestroyed = QObject::connect(pWidget, &QObject::destroyed, [pImpl] { pImpl->OnWidgetDestroyed(); });
}

// The caller becomes responsible for the returned widget, since the window will no longer delete
// it. No WM_DESTROY or PostNcDestroy follows.
QWidget* CWndImpl::DetachWidget(CWnd* pWnd)
{
    CWndImpl* pImpl = pWnd->m_pImpl.get();
    QObject::disconnect(pImpl->m_connDestroyed);
    QWidget* pWidget = pImpl->m_pWidget.data();
    if (pWidget)
        pWidget->setProperty(kWndProperty, QVariant());
    pImpl->m_pWidget = nullptr;
    pWnd->m_hWnd = nullptr;
    return pWidget;
}

CWnd* CWndImpl::FromWidget(const QWidget* pWidget)
{
    if (!pWidget)
        return nullptr;
    // A widget without the property yields an invalid QVariant, whose value<void*>() is null.
    return static_cast<CWnd*>(pWidget->property(kWndProperty).value<void*>());
}

CWnd* CWndImpl::FromWidgetOrAncestor(const QWidget* pWidget)
{
    for (; pWidget; pWidget = pWidget->parentWidget()) {
        if (CWnd* pWnd = FromWidget(pWidget))
            return pWnd;
    }
    return nullptr;
}

void CWndImpl::OnWidgetDestroyed()
{
    // The widget went first (its parent widget deleted it, or DestroyWindow
    // did): the window has no widget any more and gets its last call, in
    // which a frame or a view deletes itself.
    QObject::disconnect(m_connDestroyed);
    m_pWidget = nullptr;
    m_pOwner->m_hWnd = nullptr;
    // This must stay the last statement: PostNcDestroy may delete the owner, and this object with
    // it.
    m_pOwner->PostNcDestroy();
}

CWnd::CWnd() : m_pImpl(std::make_unique<CWndImpl>(this)) {}

// Defined here because the header only declares CWndImpl, and the unique_ptr needs the complete
// type to delete it. Destroying the object this way sends no WM_DESTROY.
CWnd::~CWnd() = default;

CWnd* CWnd::FromHandle(HWND hWnd) { return reinterpret_cast<CWnd*>(hWnd); }

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, void* pContext)
{
    CREATESTRUCT cs{};
    cs.lpCreateParams = pContext;
    // For a child window the menu field carries the control id; CreateFromStruct reads it back
    // from there.
    cs.hMenu = reinterpret_cast<void*>(static_cast<std::uintptr_t>(nID));
    cs.hwndParent = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    cs.x = rect.left;
    cs.y = rect.top;
    // The right and bottom edges are exclusive, so left 10 and right 110 give a width of 100.
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    return CreateFromStruct(cs);
}

bool CWnd::CreateFromStruct(CREATESTRUCT& cs)
{
    // One object stands for one window at a time, so a second creation is refused while the first
    // widget lives.
    if (GetSafeHwnd())
        return false;
    if (!PreCreateWindow(cs))
        return false;
    // The styles are read only after PreCreateWindow, so that its changes to cs take effect.
    m_dwStyle = static_cast<DWORD>(cs.style);
    m_dwExStyle = cs.dwExStyle;
    if (m_dwStyle & WS_CHILD)
        m_nDlgCtrlID = static_cast<int>(reinterpret_cast<std::uintptr_t>(cs.hMenu));
    if (!CreateWidget(cs) || !GetSafeHwnd())
        return false;
    // The text is set by message, so each kind of control stores it in its own way. It is in place
    // before WM_CREATE runs.
    if (cs.lpszName && *cs.lpszName)
        SetWindowText(cs.lpszName);
    if (m_dwStyle & WS_DISABLED)
        EnableWindow(FALSE);
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return false;
    }
    // The handle is checked again because the WM_CREATE handler may already have destroyed the
    // widget.
    if ((m_dwStyle & WS_VISIBLE) && GetSafeHwnd())
        ShowWindow(SW_SHOW);
    return GetSafeHwnd() != nullptr;
}

bool CWnd::CreateWidget(CREATESTRUCT& cs)
{
    CWnd* pParent = FromHandle(cs.hwndParent);
    // Without a parent widget Qt makes this a top-level window; with one, the parent deletes it if
    // it goes first.
    auto* pWidget = new QWidget(AfxGetWidget(pParent));
    // An empty size or CW_USEDEFAULT in x leaves the placement to Qt.
    if (cs.cx > 0 && cs.cy > 0 && cs.x != CW_USEDEFAULT)
        pWidget->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
    CWndImpl::AttachWidget(this, pWidget, true);
    return true;
}

BOOL CWnd::DestroyWindow()
{
    QWidget* pWidget = m_pImpl->Widget();
    if (!pWidget)
        return FALSE;
    // Sent while the widget still exists, so a handler can still reach it and its children. The
    // handler may also delete it, which is why the widget is looked up again below.
    SendMessage(WM_DESTROY);
    // Deleting the widget reaches OnWidgetDestroyed, which ends with
    // PostNcDestroy; a window that deletes itself there is gone afterwards.
    pWidget = m_pImpl->Widget();
    if (pWidget)
        delete pWidget;
    return TRUE;
}

void CWnd::PostNcDestroy() {}

void CWnd::SetWindowText(LPCTSTR lpszString) { SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpszString)); }

void CWnd::GetWindowText(CString& rString) const
{
    auto* pThis = const_cast<CWnd*>(this);
    LRESULT nLength = pThis->SendMessage(WM_GETTEXTLENGTH);
    if (nLength <= 0) {
        rString.Empty();
        return;
    }
    // Room for the text and its terminator: "Save" reports 4, so the buffer has 5 bytes, and the
    // resize to 4 drops the terminator. The clamp keeps an odd answer from a control within the
    // buffer.
    std::string buffer(static_cast<std::size_t>(nLength) + 1, '\0');
    LRESULT nCopied =
        pThis->SendMessage(WM_GETTEXT, static_cast<WPARAM>(buffer.size()), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(std::clamp<LRESULT>(nCopied, 0, nLength)));
    rString = CString(std::move(buffer));
}

void CWnd::InvalidateRect(const RECT* lpRect, BOOL)
{
    // Qt always paints a widget's background below what the widget draws, so
    // every invalidated area is erased whatever bErase says.
    QWidget* pWidget = m_pImpl->Widget();
    if (!pWidget)
        return;
    if (lpRect)
        pWidget->update(QRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top));
    else
        pWidget->update();
}

void CWnd::UpdateWindow()
{
    QWidget* pWidget = m_pImpl->Widget();
    // repaint() paints the whole widget before it returns; a hidden widget is skipped.
    if (pWidget && pWidget->isVisible())
        pWidget->repaint();
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    QWidget* pWidget = m_pImpl->Widget();
    if (!pWidget)
        return FALSE;
    const bool bWasVisible = pWidget->isVisible();
    switch (nCmdShow) {
    case SW_HIDE:
        pWidget->hide();
        break;
    case SW_SHOWMAXIMIZED:
        pWidget->showMaximized();
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        pWidget->showMinimized();
        break;
    case SW_RESTORE:
        pWidget->showNormal();
        break;
    default:
        pWidget->show();
        break;
    }
    // The style bit records what was asked for. isVisible() can differ from it, as it is false
    // while a parent is hidden.
    if (nCmdShow == SW_HIDE)
        m_dwStyle &= ~WS_VISIBLE;
    else
        m_dwStyle |= WS_VISIBLE;
    return bWasVisible;
}

void CWnd::GetClientRect(RECT* lpRect) const
{
    if (!lpRect)
        return;
    QWidget* pWidget = m_pImpl->Widget();
    QRect rect = pWidget ? pWidget->rect() : QRect();
    *lpRect = RECT{0, 0, rect.width(), rect.height()};
}

void CWnd::GetWindowRect(RECT* lpRect) const
{
    if (!lpRect)
        return;
    QWidget* pWidget = m_pImpl->Widget();
    if (!pWidget) {
        *lpRect = RECT{0, 0, 0, 0};
        return;
    }
    QPoint topLeft = pWidget->mapToGlobal(QPoint(0, 0));
    // A top-level window is measured with its frame. A child's frameGeometry is relative to its
    // parent, so its screen position is mapped instead. The edges are left + width because
    // QRect::right() is one less: left 10 and width 100 must give 110, not 109.
    QRect frame = pWidget->isWindow() ? pWidget->frameGeometry() : QRect(topLeft, pWidget->size());
    *lpRect = RECT{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL)
{
    if (QWidget* pWidget = m_pImpl->Widget())
        pWidget->setGeometry(x, y, nWidth, nHeight);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    QWidget* pWidget = m_pImpl->Widget();
    if (!pWidget)
        return;
    // The area is in screen coordinates: the given owner, else the parent widget, else the free
    // part of the screen.
    QWidget* pOwner = pAlternateOwner ? AfxGetWidget(pAlternateOwner) : pWidget->parentWidget();
    QRect area;
    if (pOwner)
        area = QRect(pOwner->mapToGlobal(QPoint(0, 0)), pOwner->size());
    else if (QScreen* pScreen = pWidget->screen())
        area = pScreen->availableGeometry();
    if (area.isEmpty())
        return;
    QSize size = pWidget->isWindow() ? pWidget->frameGeometry().size() : pWidget->size();
    // In an 800 x 600 area at 0,0 the centre is 399,299, so a 200 x 100 window goes to 299,249.
    QPoint topLeft = area.center() - QPoint(size.width() / 2, size.height() / 2);
    // move() takes a child's position relative to its parent, so the screen point is converted
    // back.
    if (!pWidget->isWindow() && pWidget->parentWidget())
        topLeft = pWidget->parentWidget()->mapFromGlobal(topLeft);
    pWidget->move(topLeft);
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    QWidget* pWidget = m_pImpl->Widget();
    if (!pWidget)
        return FALSE;
    // isEnabled() is also false when a parent is disabled, so this can be TRUE for a window whose
    // own WS_DISABLED bit is clear.
    const bool bWasDisabled = !pWidget->isEnabled();
    pWidget->setEnabled(bEnable != FALSE);
    if (bEnable)
        m_dwStyle &= ~WS_DISABLED;
    else
        m_dwStyle |= WS_DISABLED;
    return bWasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    QWidget* pWidget = m_pImpl->Widget();
    return pWidget && pWidget->isEnabled();
}

CWnd* CWnd::SetFocus()
{
    CWnd* pPrevious = GetFocus();
    if (QWidget* pWidget = m_pImpl->Widget()) {
        // A widget gets the keyboard focus only in the active window, so a top-level window is
        // activated first.
        if (pWidget->isWindow())
            pWidget->activateWindow();
        pWidget->setFocus(Qt::OtherFocusReason);
    }
    return pPrevious;
}

// The focus may sit in an inner widget that has no window of its own; the search upwards finds the
// window around it.
CWnd* CWnd::GetFocus() { return CWndImpl::FromWidgetOrAncestor(QApplication::focusWidget()); }

CWnd* CWnd::GetActiveWindow() { return CWndImpl::FromWidget(QApplication::activeWindow()); }

CWnd* CWnd::GetParent() const
{
    QWidget* pWidget = m_pImpl->Widget();
    return pWidget ? CWndImpl::FromWidgetOrAncestor(pWidget->parentWidget()) : nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    QWidget* pWidget = m_pImpl->Widget();
    // window() returns the widget itself when it is top-level, so such a window gets itself back.
    return pWidget ? CWndImpl::FromWidgetOrAncestor(pWidget->window()) : nullptr;
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    QWidget* pWidget = m_pImpl->Widget();
    if (!pWidget)
        return nullptr;
    // Searches all levels and passes over widgets with no window. If an id occurs twice, the first
    // in Qt's child order wins.
    const auto children = pWidget->findChildren<QWidget*>();
    for (QWidget* pChild : children) {
        CWnd* pWnd = CWndImpl::FromWidget(pChild);
        if (pWnd && pWnd != this && pWnd->GetDlgCtrlID() == nID)
            return pWnd;
    }
    return nullptr;
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    if (CWnd* pItem = GetDlgItem(nID))
        pItem->SetWindowText(lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    // Emptied first, so a missing child gives an empty string and length 0.
    rString.Empty();
    if (CWnd* pItem = GetDlgItem(nID))
        pItem->GetWindowText(rString);
    return rString.GetLength();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

// Only the two parameter values are kept, so anything lParam points to must live until the message
// is delivered. The window is looked up from the widget at that time, so a detached one gets
// nothing.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    QWidget* pWidget = m_pImpl->Widget();
    if (!pWidget)
        return FALSE;
    // The widget is the context: a message to a window that is gone by then
    // is dropped with the widget.
    QMetaObject::invokeMethod(
        pWidget,
        [pWidget, message, wParam, lParam] {
            if (CWnd* pWnd = CWndImpl::FromWidget(pWidget))
                pWnd->SendMessage(message, wParam, lParam);
        },
        Qt::QueuedConnection);
    return TRUE;
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pItem = GetDlgItem(nID);
    return pItem ? pItem->SendMessage(message, wParam, lParam) : 0;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }

void CWnd::OnDestroy() {}

void CWnd::OnClose() { DestroyWindow(); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Commands bypass the lookup by message and are routed by id and code through OnCommand. If
    // none handles the command, WindowProc replaces the 1 stored here with the result of
    // DefWindowProc.
    if (message == WM_COMMAND) {
        BOOL bHandled = OnCommand(wParam, lParam);
        if (pResult)
            *pResult = bHandled ? 0 : 1;
        return bHandled;
    }
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(message, 0, 0);
    if (!pEntry)
        return FALSE;
    LRESULT lResult = pEntry->pfn(this, 0, wParam, lParam);
    if (pResult)
        *pResult = lResult;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    QWidget* pWidget = m_pImpl->Widget();
    switch (message) {
    case WM_SETTEXT:
        if (pWidget)
            pWidget->setWindowTitle(QString::fromUtf8(reinterpret_cast<LPCTSTR>(lParam)));
        return TRUE;
    case WM_GETTEXTLENGTH:
        // Counts UTF-8 bytes, not characters: "é" is 2. WM_GETTEXT uses the same measure.
        return pWidget ? static_cast<LRESULT>(pWidget->windowTitle().toUtf8().size()) : 0;
    case WM_GETTEXT: {
        // A size of 0 must be turned away here, as wParam - 1 below would wrap to a huge count.
        if (!pWidget || wParam == 0 || lParam == 0)
            return 0;
        QByteArray text = pWidget->windowTitle().toUtf8();
        // wParam counts the terminator: with "Hello" and a size of 4, three bytes and the '\0' are
        // written and 3 is returned.
        std::size_t nCopy = std::min<std::size_t>(static_cast<std::size_t>(text.size()), wParam - 1);
        auto* pBuffer = reinterpret_cast<char*>(lParam);
        std::memcpy(pBuffer, text.constData(), nCopy);
        pBuffer[nCopy] = '\0';
        return static_cast<LRESULT>(nCopy);
    }
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // The key reaches the widget as the keyboard's would, through every
        // filter on the way: an up-down steps its buddy, the frame's
        // accelerators look at it.
        if (const CKeyOfVirtualKey key = KeyOfVirtualKey(static_cast<WORD>(wParam)); pWidget && key.nKey != 0) {
            QKeyEvent event(message == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease, key.nKey, Qt::NoModifier,
                            key.strText);
            // sendEvent delivers before it returns, so the event can live on the stack.
            QCoreApplication::sendEvent(pWidget, &event);
        }
        return 0;
    default:
        return 0;
    }
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM)
{
    // For example, 0x00010064 splits into id 100 and code 1.
    UINT nID = LOWORD(static_cast<DWORD>(wParam));
    int nCode = HIWORD(static_cast<DWORD>(wParam));
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}
