#pragma once
// Control bars along the frame's edges: the toolbar, whose buttons send
// commands, and the status bar with its message pane and indicator panes.

#include "platform/3-window/Wnd.h"

#include <vector>

class CFrameWnd;

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar();
    ~CControlBar() override;

    // Allows the bar to be docked at the sides in dwDockStyle (CBRS_ALIGN_*)
    // and floated; 0 keeps it where it is.
    void EnableDocking(DWORD dwDockStyle);
    // Shown (not hidden by View>Toolbar or View>Status Bar), whether or not
    // the frame itself is on the screen.
    BOOL IsVisible() const;
    BOOL IsFloating() const;

    // Asks the route for the state of the bar's elements.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;

    DWORD m_dwDockStyle = 0;

protected:
    void PostNcDestroy() override;
    // Makes the bar's window on pParentWnd and lists the bar on that frame.
    // dwBarStyle is kept apart from the window styles it shares bits with.
    // FALSE, with the bar on no frame, when the window cannot be made.
    bool CreateBar(CWnd* pParentWnd, LPCTSTR lpszClassName, DWORD dwStyle, DWORD dwBarStyle, UINT nID);

    DWORD m_dwBarStyle = 0;
    CFrameWnd* m_pDockSite = nullptr;

    friend class CFrameWnd;
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                  UINT nID = AFX_IDW_TOOLBAR);
    // Buttons and images from the toolbar resource nIDResource. FALSE when
    // there is no such resource or its bitmap cannot be read.
    BOOL LoadToolBar(UINT nIDResource);

    int GetCount() const { return static_cast<int>(m_buttonIDs.size()); }
    // ID_SEPARATOR for a separator.
    UINT GetItemID(int nIndex) const;
    // Index of the button with the command, -1 when there is none.
    int CommandToIndex(UINT nIDFind) const;

    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    bool CreateWidget(CREATESTRUCT& cs) override;

    DWORD m_dwCtrlStyle = TBSTYLE_FLAT;
    std::vector<UINT> m_buttonIDs;
};

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
    // One pane per id: ID_SEPARATOR is the stretching message pane, other ids
    // are indicators whose string is their text, shown while the route
    // enables them.
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);

    int GetCount() const { return static_cast<int>(m_paneIDs.size()); }
    UINT GetItemID(int nIndex) const;
    int CommandToIndex(UINT nIDFind) const;
    BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const;

    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    bool CreateWidget(CREATESTRUCT& cs) override;

    std::vector<UINT> m_paneIDs;
};
