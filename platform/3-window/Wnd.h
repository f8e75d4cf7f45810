#pragma once
// A window of the framework. A CWnd stands for one toolkit widget, which the
// window layer keeps behind it (private/WndQt.h gives the platform's own code
// access); the program's classes see only these operations and the window
// messages that reach their message maps.

#include "platform/3-window/CmdTarget.h"

#include <memory>

struct CREATESTRUCT {
    LPVOID lpCreateParams;
    void* hInstance;
    void* hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCTSTR lpszName;
    LPCTSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCT = CREATESTRUCT*;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

class CWndImpl;
class CWnd;

// The window that the application treats as its main window: the frame.
CWnd* AfxGetMainWnd();

// Handles every message and event that waits, and returns without waiting
// for more: for a program that drives this one (bench/soak) and waits on a
// condition of its own between its steps.
void AfxPumpPendingMessages();

// The name of the window system the program shows its windows on ("xcb",
// "wayland", "offscreen"), for the figures of a program that drives it.
CString AfxGetWindowSystemName();

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // A plain child window (or a top-level one when dwStyle has no
    // WS_CHILD). lpszClassName is the window class of a control ("Button",
    // "Edit", ...) for the subclasses that create controls; the plain CWnd
    // ignores it.
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, void* pContext = nullptr);
    virtual BOOL DestroyWindow();

    // Null until the window exists.
    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hWnd);

    void SetWindowText(LPCTSTR lpszString);
    void GetWindowText(CString& rString) const;

    void InvalidateRect(const RECT* lpRect = nullptr, BOOL bErase = TRUE);
    void Invalidate(BOOL bErase = TRUE) { InvalidateRect(nullptr, bErase); }
    // Paints what is invalid now, not later from the message loop.
    void UpdateWindow();
    // Returns TRUE when the window was visible before.
    BOOL ShowWindow(int nCmdShow);
    void GetClientRect(RECT* lpRect) const;
    void GetWindowRect(RECT* lpRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void CenterWindow(CWnd* pAlternateOwner = nullptr);

    // Returns TRUE when the window was disabled before.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    // Returns the window that had the focus, or null.
    CWnd* SetFocus();
    static CWnd* GetFocus();
    // The top-level window that takes the keyboard's input, or null.
    static CWnd* GetActiveWindow();

    CWnd* GetParent() const;
    CWnd* GetTopLevelParent() const;
    // The child window with control id nID (searched through all
    // descendants), or null.
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const { return m_nDlgCtrlID; }
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;

    DWORD GetStyle() const { return m_dwStyle; }

    // Delivers a message to WindowProc at once and returns its result.
    // Controls override it (or WindowProc) to answer their own messages.
    virtual LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queues the message; it is delivered from the message loop.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // 0 when there is no such child.
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Lets a class change the window's style before it is created.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnDestroy();
    void OnClose();

    // Runs the message map for a message; the default when none lists it.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND: LOWORD(wParam) is the id, HIWORD(wParam) the code.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // Called after the window is gone. Frames and views delete themselves.
    virtual void PostNcDestroy();

    HWND m_hWnd = nullptr;

protected:
    // Creates the window from a filled CREATESTRUCT: asks PreCreateWindow,
    // makes the widget (CreateWidget), then sends WM_CREATE. False when any
    // step fails; the widget is then gone again.
    bool CreateFromStruct(CREATESTRUCT& cs);
    // Makes the toolkit widget for a window; the framework's subclasses make
    // their own kinds. Returns false when it cannot.
    virtual bool CreateWidget(CREATESTRUCT& cs);

    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
    int m_nDlgCtrlID = 0;

private:
    friend class CWndImpl;
    std::unique_ptr<CWndImpl> m_pImpl;

    DECLARE_MESSAGE_MAP()
};
