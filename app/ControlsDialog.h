#pragma once
// The Controls dialog: the three effect parameters, each in an edit, detail
// variation and smoothness with an up-down beside them. Apply (Enter) checks
// all three and then takes detail variation and smoothness from the
// up-downs; Cancel, Esc and the close box end it without looking at them.
// While it is open, every change of a value that Apply would accept is
// handed to whoever watches the values, so that the view can preview them.

#include "platform/4-dialogs/Dialog.h"

#include <functional>
#include <optional>

// The values Apply would take from the dialog as it stands.
struct CControlsValues {
    int nDetailVariation;
    int nSmoothness;
    int nCenterWeightPercent;
};

class CControlsDialog : public CDialog {
public:
    // Without a parent the main window owns the dialog.
    explicit CControlsDialog(CWnd* pParent = nullptr);

    int m_nCenterWeightPercent;
    int m_nSmoothness;
    int m_nDetailVariation;

    // Called after each change of an edit's text, once the dialog is filled,
    // with the values that Apply would take; not called while a value would
    // fail Apply's checks.
    std::function<void(const CControlsValues&)> m_onValuesChanged;

    // The values as Apply would take them, found without a message, without
    // moving the focus and without changing any control. Nothing when Apply
    // would refuse them.
    std::optional<CControlsValues> PeekValues() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnValueChanged();

    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bFilled = FALSE;
};
