#include "platform/4-dialogs/Dialog.h"

#include "platform/3-window/private/WndQt.h"
#include "platform/4-dialogs/Controls.h"
#include "platform/4-dialogs/private/DialogUnits.h"
#include "platform/4-dialogs/private/NeverMinimized.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <utility>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

// The dialog's top-level widget. It hands Enter, Esc and the close box to
// the dialog object as the system's dialog manager does, rather than letting
// QDialog accept or reject on its own.
class CDialogWidget : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override
    {
        CDialog* pDialog = Dialog();
        if (!pDialog) {
            QWidget::keyPressEvent(pEvent);
            return;
        }
        switch (pEvent->key()) {
        case Qt::Key_Escape:
            pDialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pDialog->OnEnterKey();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
            // An edit keeps the arrow keys that it does not use; they move
            // neither the focus nor anything else.
            return;
        default:
            QWidget::keyPressEvent(pEvent);
            return;
        }
    }

    void closeEvent(QCloseEvent* pEvent) override
    {
        // The close box asks the dialog, which ends itself (or not) through
        // EndDialog; the widget never closes on its own.
        pEvent->ignore();
        if (CDialog* pDialog = Dialog())
            pDialog->SendMessage(WM_CLOSE);
    }

private:
    CDialog* Dialog() const { return dynamic_cast<CDialog*>(AfxWndFromWidget(this)); }
};

namespace {

ModalDialogObserver g_modalDialogObserver;

bool IsPushButton(const CWnd* pWnd)
{
    const DWORD type = pWnd->GetStyle() & BS_TYPEMASK;
    return dynamic_cast<const CButton*>(pWnd) && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

bool HasMnemonic(const CString& text)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] != '&')
                return true;
            ++i;
        }
    }
    return false;
}

}  // namespace

ModalDialogObserver SetModalDialogObserver(ModalDialogObserver observer)
{
    std::swap(g_modalDialogObserver, observer);
    return observer;
}

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDialog::InitModalIndirect(const CDialogTemplate* pTemplate, CWnd* pParentWnd)
{
    m_lpDialogTemplate = pTemplate;
    m_pParentWnd = pParentWnd;
    return pTemplate != nullptr;
}

int CDialog::DoModal()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || GetSafeHwnd())
        return -1;
    if (!m_lpDialogTemplate)
        m_lpDialogTemplate = AfxFindDialogTemplate(m_nIDHelp);
    if (!m_lpDialogTemplate)
        return -1;

    // Without a parent the main window owns the dialog; a child window as
    // parent stands for the window it sits in.
    CWnd* pOwner = m_pParentWnd ? m_pParentWnd->GetTopLevelParent() : AfxGetMainWnd();
    if (!pOwner)
        pOwner = m_pParentWnd;
    if (pOwner && !pOwner->GetSafeHwnd())
        pOwner = nullptr;

    m_nModalResult = -1;
    m_bModalEnded = false;
    if (!CreateDialogWindow(pOwner)) {
        if (GetSafeHwnd())
            DestroyWindow();
        m_controls.clear();
        return -1;
    }

    // The owner takes no input while the dialog runs. The dialog's modality
    // keeps input from it rather than disabling it, which Qt would draw
    // greyed out: menus, toolbar pictures and the picture itself.
    const BOOL bSetFocus = static_cast<BOOL>(SendMessage(WM_INITDIALOG));
    if (!m_bModalEnded && GetSafeHwnd()) {
        QDialog* pWidget = static_cast<QDialog*>(AfxGetWidget(this));
        pWidget->setWindowModality(Qt::ApplicationModal);
        pWidget->show();
        pWidget->activateWindow();
        if (bSetFocus)
            FocusFirstTabStop();
        m_bInModalLoop = true;
        if (g_modalDialogObserver)
            QTimer::singleShot(0, pWidget, [this] {
                if (g_modalDialogObserver && m_bInModalLoop && !m_bModalEnded)
                    g_modalDialogObserver(*this);
            });
        pWidget->exec();
        m_bInModalLoop = false;
    }

    if (pOwner && pOwner->GetSafeHwnd()) {
        if (QWidget* pOwnerWidget = AfxGetWidget(pOwner); pOwnerWidget && pOwnerWidget->isVisible())
            pOwnerWidget->activateWindow();
    }
    if (GetSafeHwnd())
        DestroyWindow();
    m_controls.clear();
    return m_bModalEnded ? m_nModalResult : -1;
}

bool CDialog::CreateWidget(CREATESTRUCT& cs)
{
    const DWORD dwStyle = static_cast<DWORD>(cs.style);
    auto* pWidget = new CDialogWidget(nullptr);
    pWidget->setFont(AfxDialogFont(m_lpDialogTemplate));

    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((dwStyle & WS_CAPTION) == WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    else
        flags |= Qt::FramelessWindowHint;
    if (dwStyle & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Title and close box only: a modal dialog is not minimized or
    // maximized.
    pWidget->setWindowFlags(flags);
    KeepFromStayingMinimized(pWidget);
    // The template gives the client area; a dialog without a sizing frame
    // keeps that size.
    if (dwStyle & WS_THICKFRAME)
        pWidget->resize(cs.cx, cs.cy);
    else
        pWidget->setFixedSize(cs.cx, cs.cy);

    // The dialog is a window of its own rather than a child widget of its
    // owner; the window system still learns whom it belongs to.
    if (QWidget* pOwnerWidget = AfxGetWidget(CWnd::FromHandle(cs.hwndParent))) {
        pWidget->winId();
        if (QWindow* pOwnerWindow = pOwnerWidget->window()->windowHandle(); pOwnerWindow && pWidget->windowHandle())
            pWidget->windowHandle()->setTransientParent(pOwnerWindow);
    }
    AfxAttachWidget(this, pWidget, true);
    return true;
}

bool CDialog::CreateDialogWindow(CWnd* pOwner)
{
    const CDialogTemplate& dialogTemplate = *m_lpDialogTemplate;
    CRect client(0, 0, dialogTemplate.cx, dialogTemplate.cy);
    MapDialogRect(&client);

    CREATESTRUCT cs{};
    cs.hwndParent = pOwner ? pOwner->GetSafeHwnd() : nullptr;
    cs.cx = client.Width();
    cs.cy = client.Height();
    // The dialog shows itself once its controls are filled.
    cs.style = static_cast<LONG>(dialogTemplate.dwStyle & ~(WS_VISIBLE | WS_CHILD));
    cs.dwExStyle = dialogTemplate.dwExStyle;
    cs.lpszName = dialogTemplate.lpszCaption;
    // The system's name for the dialog window class.
    cs.lpszClass = "#32770";
    if (!CreateFromStruct(cs))
        return false;
    if (!CreateControls())
        return false;
    PlaceOverOwner(pOwner);
    return true;
}

bool CDialog::CreateControls()
{
    m_controls.clear();
    m_nDefID = IDOK;
    bool bDefFound = false;
    QWidget* pPrevious = nullptr;
    for (const CDialogItemTemplate& item : m_lpDialogTemplate->items) {
        std::unique_ptr<CWnd> pControl = AfxCreateControlForClass(item.lpszClass);
        CRect rect(item.x, item.y, item.x + item.cx, item.y + item.cy);
        MapDialogRect(&rect);
        // Every control of a template is a visible child; the templates have
        // no hidden ones.
        const DWORD dwStyle = item.dwStyle | WS_CHILD | WS_VISIBLE;
        if (!pControl->Create(item.lpszClass, item.lpszText, dwStyle, rect, this, static_cast<UINT>(item.nID)))
            return false;
        if ((dwStyle & SS_TYPEMASK) == SS_ICON && dynamic_cast<CStatic*>(pControl.get()))
            static_cast<CStatic*>(pControl.get())->SetIconResource(item.nImageID);
        if (!bDefFound && IsPushButton(pControl.get()) && (dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            m_nDefID = item.nID;
            bDefFound = true;
        }
        // The tab order is the creation order; controls without WS_TABSTOP
        // are in the chain but take no Tab focus, so Tab passes over them.
        QWidget* pWidget = AfxGetWidget(pControl.get());
        if (pPrevious && pWidget)
            QWidget::setTabOrder(pPrevious, pWidget);
        if (pWidget)
            pPrevious = pWidget;
        m_controls.push_back(std::move(pControl));
    }

    // A static text's mnemonic moves the focus to the next control that can
    // take it, as the dialog manager does.
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        CWnd* pStatic = m_controls[i].get();
        auto* pLabel = qobject_cast<QLabel*>(AfxGetWidget(pStatic));
        CString text;
        pStatic->GetWindowText(text);
        if (!pLabel || (pStatic->GetStyle() & SS_NOPREFIX) || !HasMnemonic(text))
            continue;
        for (std::size_t j = i + 1; j < m_controls.size(); ++j) {
            QWidget* pTarget = AfxGetWidget(m_controls[j].get());
            if (pTarget && pTarget->focusPolicy() != Qt::NoFocus) {
                pLabel->setBuddy(pTarget);
                pLabel->setText(QString::fromStdString(text));
                break;
            }
        }
    }
    return true;
}

void CDialog::PlaceOverOwner(CWnd* pOwner)
{
    QWidget* pWidget = AfxGetWidget(this);
    const CDialogTemplate& dialogTemplate = *m_lpDialogTemplate;
    if ((dialogTemplate.x == 0 && dialogTemplate.y == 0) || (dialogTemplate.dwStyle & DS_CENTER)) {
        CenterWindow(pOwner);
        return;
    }
    CRect origin(dialogTemplate.x, dialogTemplate.y, dialogTemplate.x, dialogTemplate.y);
    MapDialogRect(&origin);
    QPoint topLeft(origin.left, origin.top);
    // The position counts from the owner's client area unless the template
    // asks for screen coordinates.
    QWidget* pOwnerWidget = AfxGetWidget(pOwner);
    if (pOwnerWidget && !(dialogTemplate.dwStyle & DS_ABSALIGN))
        topLeft = pOwnerWidget->mapToGlobal(topLeft);
    pWidget->move(topLeft);
}

void CDialog::FocusFirstTabStop()
{
    for (const auto& pControl : m_controls) {
        QWidget* pWidget = AfxGetWidget(pControl.get());
        if (!pWidget || !(pControl->GetStyle() & WS_TABSTOP) || !pWidget->isEnabled() ||
            !(pWidget->focusPolicy() & Qt::TabFocus))
            continue;
        pControl->SetFocus();
        if (auto* pEdit = dynamic_cast<CEdit*>(pControl.get()))
            pEdit->SetSel(0, -1);
        return;
    }
}

void CDialog::OnEnterKey()
{
    // Enter clicks the push button that has the focus; anywhere else it
    // sends the default button's id, unless that button is disabled.
    if (CWnd* pFocus = CWnd::GetFocus(); pFocus && pFocus != this && IsPushButton(pFocus)) {
        if (pFocus->IsWindowEnabled())
            pFocus->SendMessage(BM_CLICK);
        return;
    }
    CWnd* pDefault = GetDlgItem(m_nDefID);
    if (pDefault && !pDefault->IsWindowEnabled())
        return;
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_nDefID), BN_CLICKED),
                reinterpret_cast<LPARAM>(pDefault ? pDefault->GetSafeHwnd() : nullptr));
}

void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    m_bModalEnded = true;
    if (m_bInModalLoop) {
        if (auto* pWidget = static_cast<QDialog*>(AfxGetWidget(this)))
            pWidget->done(nResult);
    }
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* pException) {
        // The exchange has already told the user what was wrong.
        pException->Delete();
        return FALSE;
    } catch (CException* pException) {
        pException->Delete();
        AfxMessageBox("The values in the dialog could not be exchanged.", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::MapDialogRect(RECT* lpRect) const
{
    if (!lpRect)
        return;
    QWidget* pWidget = AfxGetWidget(this);
    const QFont font = pWidget ? pWidget->font() : AfxDialogFont(m_lpDialogTemplate);
    const CRect mapped = AfxMapDialogUnits(*lpRect, AfxDialogBaseUnits(font));
    *lpRect = mapped;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_CLOSE:
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
