#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error \
    "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// Internal to the platform layer: command state applied to Qt's menu items,
// toolbar buttons and status-bar panes, and the actions that send commands.

#include "platform/3-window/CmdTarget.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QString>

class CFrameWnd;

// The command id a menu item or button sends; 0 for none.
UINT AfxGetActionCommand(const QAction* pAction);
// Makes an action that sends nID through the frame's route when triggered,
// with the command's prompt as its status tip.
QAction* AfxCreateCommandAction(CFrameWnd* pFrame, QObject* pParent, UINT nID, const QString& text);

// A menu item (with its menu) or a toolbar button (no menu).
class CActionCmdUI : public CCmdUI {
public:
    CActionCmdUI(QAction* pAction, QMenu* pMenu) : m_pAction(pAction), m_pMenu(pMenu)
    {
        m_nID = AfxGetActionCommand(pAction);
    }

    void Enable(BOOL bOn = TRUE) override
    {
        CCmdUI::Enable(bOn);
        m_pAction->setEnabled(bOn != FALSE);
    }
    void SetCheck(int nCheck = 1) override
    {
        CCmdUI::SetCheck(nCheck);
        m_pAction->setCheckable(true);
        m_pAction->setChecked(nCheck != 0);
    }
    void SetText(LPCTSTR lpszText) override { m_pAction->setText(QString::fromUtf8(lpszText ? lpszText : "")); }

    QAction* m_pAction;
    QMenu* m_pMenu;
};

// An indicator pane: it shows its text while enabled and nothing otherwise.
class CStatusPaneCmdUI : public CCmdUI {
public:
    CStatusPaneCmdUI(QLabel* pLabel, const QString& text) : m_pLabel(pLabel), m_text(text) {}

    void Enable(BOOL bOn = TRUE) override
    {
        CCmdUI::Enable(bOn);
        m_pLabel->setText(bOn ? m_text : QString());
    }
    void SetText(LPCTSTR lpszText) override
    {
        m_text = QString::fromUtf8(lpszText ? lpszText : "");
        m_pLabel->setText(m_text);
    }

    QLabel* m_pLabel;
    QString m_text;
};
