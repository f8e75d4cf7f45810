#pragma once
// A view: the window inside a frame that shows a document. A plain view has
// no scroll bars; the framework erases its background and then calls OnDraw
// with a device context for the part being painted.

#include "platform/3-window/Wnd.h"

#include <functional>

class CDC;
class CDocument;
class CFrameWnd;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Runs every time the template (re)initialises the document: at
    // start-up, File New and every framework open. The base calls OnUpdate.
    virtual void OnInitialUpdate();
    // The base invalidates the whole view.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);

    // Commands go to the view's own map, then to its document.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
    bool CreateWidget(CREATESTRUCT& cs) override;
    // The view is deleted with its window.
    void PostNcDestroy() override;

    CDocument* m_pDocument = nullptr;
    // The frame that made the view; it forgets the view when it goes.
    CFrameWnd* m_pParentFrame = nullptr;

    friend class CDocument;
    friend class CFrameWnd;

    DECLARE_MESSAGE_MAP()
};

// Called each time a view has drawn itself, on the interface thread, so
// that a program that times this one (bench/soak) can tell when a picture
// has reached the window. Installing one returns the one it replaces; an
// empty one observes nothing.
using ViewDrawnObserver = std::function<void(CView&)>;
ViewDrawnObserver SetViewDrawnObserver(ViewDrawnObserver observer);
