#include "app/ControlsDialog.h"

#include "res/Resource.h"

BEGIN_MESSAGE_MAP(CControlsDialog, CDialog)
END_MESSAGE_MAP()

CControlsDialog::CControlsDialog(CWnd* pParent)
    : CDialog(IDD_CONTROLS, pParent), m_nCenterWeightPercent(0), m_nSmoothness(0), m_nDetailVariation(0)
{
}

void CControlsDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CENTER_WEIGHT, m_nCenterWeightPercent);
    // Compared as unsigned, so a negative percentage is far above the range.
    DDV_MinMaxUInt(pDX, static_cast<UINT>(m_nCenterWeightPercent), 1, 100);
    DDX_Text(pDX, IDC_SMOOTHNESS, m_nSmoothness);
    DDV_MinMaxInt(pDX, m_nSmoothness, 0, 9);
    DDX_Text(pDX, IDC_DETAIL_VARIATION, m_nDetailVariation);
    DDV_MinMaxInt(pDX, m_nDetailVariation, 0, 20);
}

BOOL CControlsDialog::OnInitDialog()
{
    // The range's upper limit goes in the low word, the lower in the high.
    // The detail up-down counts from 1 to 20, although the edit's check lets
    // 0 through; the smoothness up-down and its check agree on 0 to 9.
    SendDlgItemMessage(IDC_DETAIL_SPIN, UDM_SETRANGE, 0, MAKELPARAM(20, 1));
    SendDlgItemMessage(IDC_SMOOTHNESS_SPIN, UDM_SETRANGE, 0, MAKELPARAM(9, 0));
    CDialog::OnInitDialog();
    return TRUE;
}

void CControlsDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // The position is the low word, a signed 16-bit value; the high word
    // only says whether the edit's text was a number in range.
    auto positionOf = [this](int nID) {
        return static_cast<int>(static_cast<short>(LOWORD(static_cast<DWORD>(SendDlgItemMessage(nID, UDM_GETPOS)))));
    };
    m_nDetailVariation = positionOf(IDC_DETAIL_SPIN);
    m_nSmoothness = positionOf(IDC_SMOOTHNESS_SPIN);
    EndDialog(IDOK);
}

void CControlsDialog::OnCancel() { EndDialog(IDCANCEL); }
