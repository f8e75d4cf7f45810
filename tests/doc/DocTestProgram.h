#pragma once
// A small program around the real document: a view that only records the
// updates it is sent, a plain frame with the document's menu items, and an
// application that starts as the real one does.

#include "doc/CorvaneDoc.h"
#include "platform/6-docview/Framework.h"

#include <vector>

constexpr UINT IDR_DOCTEST = 128;

// The resources: menus, accelerators and the template string.
const CResourceTable* DocTestResources();

class CDocTestView : public CView {
    DECLARE_DYNCREATE(CDocTestView)
public:
    CCorvaneDoc* GetDocument() const { return static_cast<CCorvaneDoc*>(m_pDocument); }
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;

    // The hints of every update the document sent.
    std::vector<LPARAM> m_updateHints;

protected:
    DECLARE_MESSAGE_MAP()
};

class CDocTestFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CDocTestFrame)
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    DECLARE_MESSAGE_MAP()
};

class CDocTestApp : public CWinApp {
public:
    BOOL InitInstance() override;

protected:
    DECLARE_MESSAGE_MAP()
};
