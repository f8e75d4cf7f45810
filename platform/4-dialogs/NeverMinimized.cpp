/*
 * Watches a window through an event filter and, when it becomes minimized, queues its return to
 * normal size in front.
 */
#include "platform/4-dialogs/private/NeverMinimized.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class CRestoreWhenMinimized : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        auto* pWindow = qobject_cast<QWidget*>(pObject);
        if (pWindow && pEvent->type() == QEvent::WindowStateChange && pWindow->isMinimized()) {
            // Not from inside the state change itself, which the window
            // system is still delivering.
            QTimer::singleShot(0, pWindow, [pWindow] {
                // The window may have been restored before the timer fires; as the timer's
                // context, a destroyed window cancels the call.
                if (pWindow->isMinimized()) {
                    pWindow->showNormal();
                    pWindow->raise();
                    pWindow->activateWindow();
                }
            });
        }
        return false;
    }
};

}  // namespace

void KeepFromStayingMinimized(QWidget* pWindow)
{
    // The window is the filter's parent and deletes it.
    if (pWindow)
        pWindow->installEventFilter(new CRestoreWhenMinimized(pWindow));
}
