/*
 * Connects a view with its widget, document and frame. A paint event on the widget becomes a call
 * to OnDraw, and a command the view does not handle goes on to its document. Views must be created
 * with new: PostNcDestroy first clears the frame's pointers to the view, then deletes it, and the
 * destructor takes it off the document.
 */
#include "platform/6-docview/View.h"

#include "platform/2-gdi/private/GdiQt.h"
#include "platform/3-window/private/WndQt.h"
#include "platform/6-docview/Document.h"
#include "platform/6-docview/FrameWnd.h"

#include <QPaintEvent>
#include <QPainter>

#include <utility>
#include <vector>

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
END_MESSAGE_MAP()

namespace {

ViewDrawnObserver g_viewDrawnObserver;

// The view's widget: it fills its background (the window colour) before
// each paint, as a view's erase does, and then lets the view draw.
class CViewWidget : public QWidget {
public:
    CViewWidget(CView* pView, QWidget* pParent) : QWidget(pParent), m_pView(pView)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // m_pView is not owned, so it is used only while this widget still maps to it.
        if (AfxWndFromWidget(this) != m_pView)
            return;
        QPainter painter(this);
        std::unique_ptr<CDC> pDC = CreatePainterDC(&painter, event->rect());
        if (!pDC)
            return;
        m_pView->OnDraw(pDC.get());
        if (g_viewDrawnObserver)
            g_viewDrawnObserver(*m_pView);
    }

private:
    CView* m_pView;
};

}  // namespace

ViewDrawnObserver SetViewDrawnObserver(ViewDrawnObserver observer)
{
    // After the swap the parameter holds the previous observer, which a caller can keep and put
    // back later.
    std::swap(g_viewDrawnObserver, observer);
    return observer;
}

CView::CView() = default;

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const
{
    // The recorded frame needs no window; without one, the nearest frame among the parents is
    // taken.
    if (m_pParentFrame)
        return m_pParentFrame;
    for (CWnd* pWnd = GetParent(); pWnd; pWnd = pWnd->GetParent()) {
        if (auto* pFrame = dynamic_cast<CFrameWnd*>(pWnd))
            return pFrame;
    }
    return nullptr;
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) { return CWnd::PreCreateWindow(cs); }

bool CView::CreateWidget(CREATESTRUCT& cs)
{
    auto* pWidget = new CViewWidget(this, AfxGetWidget(FromHandle(cs.hwndParent)));
    CWndImpl::AttachWidget(this, pWidget, true);
    return true;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL, CView*, CView*) {}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // TRUE ends the route here, so the document sees only what the view left unhandled.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument ? m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

void CView::PostNcDestroy()
{
    // The widgets are gone, so the frame is found through the record it
    // made when it created the view.
    if (m_pParentFrame) {
        // Both the active view and the list entry must go before the delete, or the frame would
        // keep dangling pointers.
        if (m_pParentFrame->GetActiveView() == this)
            m_pParentFrame->SetActiveView(nullptr, FALSE);
        std::erase(m_pParentFrame->m_views, this);
    }
    delete this;
}
