#pragma once
// The Controls dialog: the three effect parameters, each in an edit, detail
// variation and smoothness with an up-down beside them. Apply (Enter) checks
// all three and then takes detail variation and smoothness from the
// up-downs; Cancel, Esc and the close box end it without looking at them.

#include "platform/4-dialogs/Dialog.h"

class CControlsDialog : public CDialog {
public:
    // Without a parent the main window owns the dialog.
    explicit CControlsDialog(CWnd* pParent = nullptr);

    int m_nCenterWeightPercent;
    int m_nSmoothness;
    int m_nDetailVariation;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    DECLARE_MESSAGE_MAP()
};
