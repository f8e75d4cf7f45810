#pragma once
// The controls that dialog templates create, by window class: "Button" (push
// buttons, the default push button, group boxes, check boxes and radio
// buttons), "Static" (text and icons), "Edit" (one-line edits) and
// "msctls_updown32" (the up-down control). Each answers the window messages
// of its kind and tells its parent about clicks and changes with WM_COMMAND.

#include "platform/3-window/Wnd.h"

#include <memory>

// Scroll codes that the up-down control sends with WM_VSCROLL.
constexpr int SB_THUMBPOSITION = 4;

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    CButton() = default;
    int GetCheck() const;
    void SetCheck(int nCheck);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool CreateWidget(CREATESTRUCT& cs) override;
};

// A static text (SS_LEFT, SS_CENTER, SS_RIGHT) wraps at word boundaries
// when it is tall enough for two lines; one a line high keeps its text on
// one line.
class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    CStatic() = default;
    // Shows an icon of the resource table (SS_ICON) at its own size.
    bool SetIconResource(UINT nIDIcon);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool CreateWidget(CREATESTRUCT& cs) override;
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    CEdit() = default;
    // nEndChar -1 selects to the end.
    void SetSel(int nStartChar, int nEndChar);
    void LimitText(int nChars);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool CreateWidget(CREATESTRUCT& cs) override;
};

// The up-down control: two arrows that step a position within a range, and
// optionally show it in a buddy window (UDS_SETBUDDYINT) and take Up and Down
// from it (UDS_ARROWKEYS). With UDS_AUTOBUDDY the buddy is the window created
// just before it; UDS_ALIGNRIGHT and UDS_ALIGNLEFT place it on that edge of
// the buddy, which gets narrower by the up-down's width.
class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    CSpinButtonCtrl() = default;

    // Lower and upper limit; Up moves towards the upper one, so a range
    // whose lower limit is above its upper one counts down.
    void SetRange(short nLower, short nUpper);
    int SetPos(int nPos);
    // The position as UDM_GETPOS reports it: low word the position, high
    // word non-zero when the buddy's text is not a number in range.
    DWORD GetPos();
    // What GetPos would report now, without taking the buddy's number as the
    // position: a dialog may look at it while its values are typed and leave
    // the control exactly as it would be without the look.
    DWORD PeekPos() const;
    CWnd* SetBuddy(CWnd* pWndBuddy);
    CWnd* GetBuddy() const;

    // One step up (nDirection > 0) or down, as a click on an arrow makes it.
    void Step(int nDirection);

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool CreateWidget(CREATESTRUCT& cs) override;

private:
    void AlignToBuddy();
    void WriteBuddy();
    // Reads the buddy's text into the position. False when it is not an
    // integer in the range.
    bool ReadBuddy();
    // The position that reading the buddy would give, and whether its text
    // is an integer in the range.
    bool PositionFromBuddy(int& nPos) const;

    short m_nLower = 100;  // the control's limits before UDM_SETRANGE
    short m_nUpper = 0;
    int m_nPos = 0;
};

// The control class for a window class name of a dialog template, matched
// without regard to case; a plain CWnd for a name it does not know.
std::unique_ptr<CWnd> AfxCreateControlForClass(LPCTSTR lpszClassName);
