/*
 * Finds the top-level window to own a dialog: the given owner's window, then the active modal
 * widget, the active window, the main window, else null.
 */
#include "platform/4-dialogs/private/DialogOwner.h"

#include "platform/3-window/private/WndQt.h"

#include <QApplication>

QWidget* DialogOwnerWidget(CWnd* pOwner)
{
    if (QWidget* pWidget = AfxGetWidget(pOwner))
        return pWidget->window();
    if (QWidget* pModal = QApplication::activeModalWidget())
        return pModal;
    if (QWidget* pActive = QApplication::activeWindow())
        return pActive;
    if (QWidget* pMain = AfxGetWidget(AfxGetMainWnd()))
        return pMain->window();
    return nullptr;
}
