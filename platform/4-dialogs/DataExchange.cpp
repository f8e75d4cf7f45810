/*
 * Moves values between a dialog's controls and its fields, in the direction m_bSaveAndValidate
 * gives, and checks ranges when saving. DDX_Text reaches its control through CDataExchange, which
 * remembers the id, so that a failed parse or a later CheckRange can show its message and let Fail
 * focus that control. A range check therefore belongs right after the exchange of its own value.
 * Fail leaves by exception, so a number field whose text does not parse keeps its old value.
 */
#include "platform/4-dialogs/Dialog.h"

#include "platform/4-dialogs/Controls.h"
#include "platform/4-dialogs/IntegerText.h"

#include <climits>
#include <string>

IMPLEMENT_DYNAMIC(CUserException, CException)

namespace {

constexpr UINT kWarningBox = MB_OK | MB_ICONWARNING;

CString ReadControlText(CDataExchange* pDX, int nIDC)
{
    CString text;
    if (CWnd* pCtrl = pDX->PrepareEditCtrl(nIDC))
        pCtrl->GetWindowText(text);
    return text;
}

void WriteControlText(CDataExchange* pDX, int nIDC, const std::string& text)
{
    if (CWnd* pCtrl = pDX->PrepareEditCtrl(nIDC))
        pCtrl->SetWindowText(text.c_str());
}

// The range check of both DDV_MinMax functions; T decides whether the
// comparison is signed or unsigned.
template <typename T>
void CheckRange(CDataExchange* pDX, T value, T minVal, T maxVal)
{
    // Both limits are allowed: with 0 and 9, a 9 passes and a 10 fails.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    const CString text =
        "Please enter an integer between " + std::to_string(minVal) + " and " + std::to_string(maxVal) + ".";
    AfxMessageBox(text, kWarningBox);
    pDX->Fail();
}

}  // namespace

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{
}

CWnd* CDataExchange::PrepareCtrl(int nIDC)
{
    m_idLastControl = nIDC;
    m_bEditLastControl = FALSE;
    return m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
}

CWnd* CDataExchange::PrepareEditCtrl(int nIDC)
{
    CWnd* pCtrl = PrepareCtrl(nIDC);
    // This must come after PrepareCtrl, which clears the flag; otherwise Fail would focus the edit
    // without selecting its text.
    m_bEditLastControl = TRUE;
    return pCtrl;
}

void CDataExchange::Fail()
{
    if (m_bSaveAndValidate && m_pDlgWnd) {
        if (CWnd* pCtrl = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
            pCtrl->SetFocus();
            if (m_bEditLastControl)
                pCtrl->SendMessage(EM_SETSEL, 0, -1);
        }
    }
    // Thrown as a pointer to a heap object; UpdateData catches it and releases it with Delete.
    throw new CUserException;
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    if (!pDX->m_bSaveAndValidate) {
        WriteControlText(pDX, nIDC, std::to_string(value));
        return;
    }
    long long parsed = 0;
    if (!AfxParseInteger(ReadControlText(pDX, nIDC), INT_MIN, INT_MAX, parsed)) {
        AfxMessageBox("Please enter an integer.", kWarningBox);
        pDX->Fail();
    }
    value = static_cast<int>(parsed);
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    if (!pDX->m_bSaveAndValidate) {
        WriteControlText(pDX, nIDC, std::to_string(value));
        return;
    }
    const CString text = ReadControlText(pDX, nIDC);
    long long parsed = 0;
    // A minus sign anywhere is refused before the range counts, so "-0" gets the message although
    // its value is 0.
    if (text.find('-') != std::string::npos || !AfxParseInteger(text, 0, UINT_MAX, parsed)) {
        AfxMessageBox("Please enter a positive integer.", kWarningBox);
        pDX->Fail();
    }
    value = static_cast<UINT>(parsed);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    if (pDX->m_bSaveAndValidate)
        value = ReadControlText(pDX, nIDC);
    else
        WriteControlText(pDX, nIDC, value);
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) { CheckRange(pDX, value, minVal, maxVal); }

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    CheckRange(pDX, value, minVal, maxVal);
}
