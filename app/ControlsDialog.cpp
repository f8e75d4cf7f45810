#include "app/ControlsDialog.h"

#include "effect/SkinEffectParameters.h"
#include "platform/4-dialogs/Controls.h"
#include "platform/4-dialogs/IntegerText.h"
#include "res/Resource.h"

#include <climits>
#include <optional>

BEGIN_MESSAGE_MAP(CControlsDialog, CDialog)
    ON_EN_CHANGE(IDC_DETAIL_VARIATION, OnValueChanged)
    ON_EN_CHANGE(IDC_SMOOTHNESS, OnValueChanged)
    ON_EN_CHANGE(IDC_CENTER_WEIGHT, OnValueChanged)
END_MESSAGE_MAP()

namespace {

// The edits in the order Apply checks them, each with the range its number
// must lie in. The percentage is compared as unsigned, so a negative one is
// far above the range.
struct CCheckedEdit {
    int nID;
    int CControlsDialog::*pnValue;
    CParameterRange range;
    bool bUnsigned;
};

constexpr CCheckedEdit kCheckedEdits[] = {
    {IDC_CENTER_WEIGHT, &CControlsDialog::m_nCenterWeightPercent, kCenterWeightPercentRange, true},
    {IDC_SMOOTHNESS, &CControlsDialog::m_nSmoothness, kSmoothnessRange, false},
    {IDC_DETAIL_VARIATION, &CControlsDialog::m_nDetailVariation, kTypedDetailVariationRange, false},
};

bool IsInRange(const CCheckedEdit& edit, int nValue)
{
    if (edit.bUnsigned)
        return static_cast<UINT>(nValue) >= static_cast<UINT>(edit.range.nLeast) &&
               static_cast<UINT>(nValue) <= static_cast<UINT>(edit.range.nMost);
    return edit.range.Contains(nValue);
}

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
    for (const CCheckedEdit& edit : kCheckedEdits) {
        int& value = this->*edit.pnValue;
        DDX_Text(pDX, edit.nID, value);
        if (edit.bUnsigned)
            DDV_MinMaxUInt(pDX, static_cast<UINT>(value), static_cast<UINT>(edit.range.nLeast),
                           static_cast<UINT>(edit.range.nMost));
        else
            DDV_MinMaxInt(pDX, value, edit.range.nLeast, edit.range.nMost);
    }
}

std::optional<CControlsValues> CControlsDialog::PeekValues() const
{
    // The checks of DoDataExchange in its order, quietly.
    int nPercent = 0;
    for (const CCheckedEdit& edit : kCheckedEdits) {
        CString text;
        GetDlgItemText(edit.nID, text);
        long long parsed = 0;
        if (!AfxParseInteger(text, INT_MIN, INT_MAX, parsed) || !IsInRange(edit, static_cast<int>(parsed)))
            return std::nullopt;
        if (edit.pnValue == &CControlsDialog::m_nCenterWeightPercent)
            nPercent = static_cast<int>(parsed);
    }
    CControlsValues values{};
    values.nCenterWeightPercent = nPercent;
    values.nDetailVariation = PeekUpDownPosition(*this, IDC_DETAIL_SPIN);
    values.nSmoothness = PeekUpDownPosition(*this, IDC_SMOOTHNESS_SPIN);
    return values;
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
    if (!m_bFilled || !m_onValuesChanged)
        return;
    if (const std::optional<CControlsValues> values = PeekValues())
        m_onValuesChanged(*values);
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
