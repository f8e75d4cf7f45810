#include "app/ControlsDialog.h"

#include "effect/SkinEffectParameters.h"
#include "platform/4-dialogs/Controls.h"
#include "platform/4-dialogs/IntegerText.h"
#include "res/Resource.h"

#include <climits>

BEGIN_MESSAGE_MAP(CControlsDialog, CDialog)
    ON_EN_CHANGE(IDC_DETAIL_VARIATION, OnValueChanged)
    ON_EN_CHANGE(IDC_SMOOTHNESS, OnValueChanged)
    ON_EN_CHANGE(IDC_CENTER_WEIGHT, OnValueChanged)
END_MESSAGE_MAP()

namespace {

// The percentage is compared as unsigned, so a negative one is far above
// the range; PeekValues compares it the same way.
constexpr UINT kLeastPercent = static_cast<UINT>(kCenterWeightPercentRange.nLeast);
constexpr UINT kMostPercent = static_cast<UINT>(kCenterWeightPercentRange.nMost);

// The position an up-down would report to Apply, read without storing the
// buddy's number in it: Apply reads the up-downs once, at its end, and what
// it gets must not depend on how often the values were looked at before.
int PeekUpDownPosition(const CWnd& dialog, int nID)
{
    const auto* pSpin = dynamic_cast<const CSpinButtonCtrl*>(dialog.GetDlgItem(nID));
    return pSpin ? static_cast<int>(static_cast<short>(LOWORD(pSpin->PeekPos()))) : 0;
}

}  // namespace

CControlsDialog::CControlsDialog(CWnd* pParent)
    : CDialog(IDD_CONTROLS, pParent), m_nCenterWeightPercent(0), m_nSmoothness(0), m_nDetailVariation(0)
{
}

void CControlsDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CENTER_WEIGHT, m_nCenterWeightPercent);
    DDV_MinMaxUInt(pDX, static_cast<UINT>(m_nCenterWeightPercent), kLeastPercent, kMostPercent);
    DDX_Text(pDX, IDC_SMOOTHNESS, m_nSmoothness);
    DDV_MinMaxInt(pDX, m_nSmoothness, kSmoothnessRange.nLeast, kSmoothnessRange.nMost);
    DDX_Text(pDX, IDC_DETAIL_VARIATION, m_nDetailVariation);
    DDV_MinMaxInt(pDX, m_nDetailVariation, kTypedDetailVariationRange.nLeast, kTypedDetailVariationRange.nMost);
}

BOOL CControlsDialog::PeekValues(CControlsValues& values) const
{
    // The checks of DoDataExchange in its order, quietly.
    auto integerOf = [this](int nID, int& value) {
        CString text;
        GetDlgItemText(nID, text);
        long long parsed = 0;
        if (!AfxParseInteger(text, INT_MIN, INT_MAX, parsed))
            return false;
        value = static_cast<int>(parsed);
        return true;
    };
    int nPercent = 0;
    int nSmoothness = 0;
    int nDetail = 0;
    if (!integerOf(IDC_CENTER_WEIGHT, nPercent) || static_cast<UINT>(nPercent) < kLeastPercent ||
        static_cast<UINT>(nPercent) > kMostPercent)
        return FALSE;
    if (!integerOf(IDC_SMOOTHNESS, nSmoothness) || !kSmoothnessRange.Contains(nSmoothness))
        return FALSE;
    if (!integerOf(IDC_DETAIL_VARIATION, nDetail) || !kTypedDetailVariationRange.Contains(nDetail))
        return FALSE;
    values.nCenterWeightPercent = nPercent;
    values.nDetailVariation = PeekUpDownPosition(*this, IDC_DETAIL_SPIN);
    values.nSmoothness = PeekUpDownPosition(*this, IDC_SMOOTHNESS_SPIN);
    return TRUE;
}

BOOL CControlsDialog::OnInitDialog()
{
    // The range's upper limit goes in the low word, the lower in the high.
    // The detail up-down counts from 1 to 20, although the edit's check lets
    // 0 through; the smoothness up-down and its check agree on 0 to 9.
    SendDlgItemMessage(IDC_DETAIL_SPIN, UDM_SETRANGE, 0,
                       MAKELPARAM(kDetailVariationRange.nMost, kDetailVariationRange.nLeast));
    SendDlgItemMessage(IDC_SMOOTHNESS_SPIN, UDM_SETRANGE, 0,
                       MAKELPARAM(kSmoothnessRange.nMost, kSmoothnessRange.nLeast));
    CDialog::OnInitDialog();
    // Filling the edits is no change of a value.
    m_bFilled = TRUE;
    return TRUE;
}

void CControlsDialog::OnValueChanged()
{
    CControlsValues values{};
    if (m_bFilled && m_onValuesChanged && PeekValues(values))
        m_onValuesChanged(values);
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
