#pragma once
// The main window: a frame with a dockable flat toolbar at the top and a
// status bar at the bottom, which keeps the title that the view gives it.

#include "platform/6-docview/ControlBar.h"
#include "platform/6-docview/FrameWnd.h"

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    // Keeps the framework from writing the document's name into the title.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The toolbar and the status bar; -1 when either cannot be made.
    int OnCreate(LPCREATESTRUCT lpCreateStruct);

    CStatusBar m_statusBar;
    CToolBar m_toolBar;

protected:
    DECLARE_MESSAGE_MAP()
};
