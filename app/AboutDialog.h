#pragma once
// The About box: the program's name and version, the icon and a word on the
// risk of using it. OK, Enter and Esc close it as any dialog closes.

#include "platform/4-dialogs/Dialog.h"

class CAboutDialog : public CDialog {
public:
    CAboutDialog();

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
