#pragma once
// The frame: a top-level window with a menu bar, accelerators, control bars
// (toolbars and the status bar) and one view in the middle. Commands from
// its menus, accelerators and buttons travel the route view, document,
// frame, application.

#include "platform/3-window/Wnd.h"

#include <vector>

class CControlBar;
class CDocument;
class CView;
struct CCreateContext;

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the frame from the resources with id nIDResource: its menu,
    // accelerator table, icon and the first field of its string as the
    // title. On failure the frame object is deleted (at once, or when its
    // window is gone) and FALSE is returned.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnClose();
    void OnDestroy();
    BOOL DestroyWindow() override;

    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    virtual void ActivateFrame(int nCmdShow = -1);
    // Writes the document's title into the window title while FWS_ADDTOTITLE
    // is set; with it cleared the title is left alone.
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);

    // Docking: a bar that allows docking can be dragged by its handle to any
    // side the frame allows, or away from the sides to float.
    void EnableDocking(DWORD dwDockStyle);
    // Docks the bar at the side named by nDockBarID (AFX_IDW_DOCKBAR_TOP,
    // ...; 0 for the side the bar asks for).
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, const RECT* lpRect = nullptr);
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay = FALSE);
    CControlBar* GetControlBar(UINT nID) const;

    // The text of the status bar's message pane.
    void SetMessageText(LPCTSTR lpszText);
    // The prompt of a command (the first field of its string); "Ready" for 0.
    void SetMessageText(UINT nID);
    void GetMessageString(UINT nID, CString& rMessage) const;

    // Asks the route for the state of every control bar's elements, as the
    // framework does when the program goes idle.
    void OnIdleUpdateCmdUI();

    // Runs a command as a menu item, accelerator or button does: the route
    // is asked first, and a disabled command does not run. Returns true
    // when it ran.
    bool RunCommandFromUI(UINT nID);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // The accelerator table in use; commands are looked up in it on every
    // key press in the frame.
    UINT m_nIDAccel = 0;
    // Menu items without any handler on the route are grayed.
    BOOL m_bAutoMenuEnable = TRUE;

    // The bars created on this frame, in creation order.
    std::vector<CControlBar*> m_listControlBars;

protected:
    bool CreateWidget(CREATESTRUCT& cs) override;
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);
    void PostNcDestroy() override;

    // View>Toolbar and View>Status Bar.
    void OnBarCheck(UINT nID);
    void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
    // The lock-key panes of the status bar.
    void OnUpdateKeyIndicator(CCmdUI* pCmdUI);
    // The frame has one pane, so next and previous pane are always disabled.
    void OnNextPaneCmd(UINT nID);
    void OnUpdateNextPaneMenu(CCmdUI* pCmdUI);

    CView* m_pViewActive = nullptr;
    CString m_strTitle;
    UINT m_nIDResource = 0;
    DWORD m_dwDockStyle = 0;
    // Set once DestroyWindow has handed the window to the toolkit for
    // deletion; the frame deletes itself when that is done.
    bool m_bDestroyPending = false;

    // The views this frame made; each takes itself off when it goes.
    std::vector<CView*> m_views;

    friend class CControlBar;
    friend class CView;

    DECLARE_MESSAGE_MAP()
};
