#pragma once
// Modal dialogs built from the dialog templates of the resource table, and the
// data exchange that moves values between a dialog's fields and its controls.
//
// A dialog class names its template and overrides what it needs:
//
//   void CMyDialog::DoDataExchange(CDataExchange* pDX)
//   {
//       DDX_Text(pDX, IDC_COUNT, m_nCount);
//       DDV_MinMaxInt(pDX, m_nCount, 0, 9);
//   }
//
// DoModal creates the window and its controls, runs OnInitDialog (which fills
// the controls), and runs a nested message loop until EndDialog.

#include "platform/1-core/Exception.h"
#include "platform/1-core/MessageBox.h"
#include "platform/3-window/Resource.h"
#include "platform/3-window/Wnd.h"

#include <functional>
#include <memory>
#include <vector>

// Raised by a failed exchange or check after its message has been shown;
// UpdateData catches it.
class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
};

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    // Looks a control up for the exchange that follows and remembers it, so
    // that Fail can put the focus on it. Null when the dialog has no such
    // control.
    CWnd* PrepareCtrl(int nIDC);
    CWnd* PrepareEditCtrl(int nIDC);

    // Ends the exchange: focuses the last prepared control (and selects an
    // edit's text) and raises CUserException.
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
};

// Integers as decimal text. When saving, text that is empty or not an integer
// of the field's type shows "Please enter an integer." (or "Please enter a
// positive integer." for an unsigned field) and fails.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

// Range checks of the last exchanged control, made only when saving. A value
// outside shows "Please enter an integer between <min> and <max>." and fails.
// DDV_MinMaxUInt compares as unsigned, so a signed field holding -1 is far
// above any range.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);

class CDialogWidget;

class CDialog;

// Called with each modal dialog once, from inside its loop, so that a program
// that drives this one through long runs (bench/soak) can answer it as a user
// would: dialog.SendMessage(WM_COMMAND, IDOK) presses OK.
using ModalDialogObserver = std::function<void(CDialog&)>;

// Installs an observer and returns the one it replaces; an empty one leaves
// the dialogs to the user.
ModalDialogObserver SetModalDialogObserver(ModalDialogObserver observer);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    // With no parent the dialog is owned by the main window.
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Uses a template that is not in the resource table.
    BOOL InitModalIndirect(const CDialogTemplate* pTemplate, CWnd* pParentWnd = nullptr);

    // IDOK, IDCANCEL or what EndDialog was given; -1 when the dialog could
    // not be created (no template, no application object). The owner's
    // window is disabled while the dialog runs.
    virtual int DoModal();
    void EndDialog(int nResult);

    // TRUE when every exchange and check passed. When saving, a failure has
    // shown its message and focused the control before this returns FALSE.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // The base fills the controls (UpdateData(FALSE)) and returns TRUE, which
    // makes the dialog focus its first tab stop.
    virtual BOOL OnInitDialog();
    // The base takes the values (UpdateData(TRUE)) and ends with IDOK; it
    // keeps the dialog open when they do not pass.
    virtual void OnOK();
    // The base ends with IDCANCEL. Esc and the close box come here too.
    virtual void OnCancel();

    // Converts a rectangle from dialog units into pixels of this dialog's
    // font (the one its template asks for while the window does not exist).
    void MapDialogRect(RECT* lpRect) const;

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    const CDialogTemplate* m_lpDialogTemplate = nullptr;
    UINT m_nIDHelp = 0;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    bool CreateWidget(CREATESTRUCT& cs) override;

private:
    friend class CDialogWidget;

    bool CreateDialogWindow(CWnd* pOwner);
    bool CreateControls();
    void PlaceOverOwner(CWnd* pOwner);
    void FocusFirstTabStop();
    // Enter, Esc and the close box as the dialog manager treats them.
    void OnEnterKey();

    CWnd* m_pParentWnd = nullptr;
    std::vector<std::unique_ptr<CWnd>> m_controls;
    // The id that Enter sends when the focus is not on a push button: the
    // default push button of the template, IDOK when there is none.
    int m_nDefID = IDOK;
    int m_nModalResult = -1;
    bool m_bModalEnded = false;
    bool m_bInModalLoop = false;

    DECLARE_MESSAGE_MAP()
};
