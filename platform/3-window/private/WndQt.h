#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error \
    "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// Internal to the platform layer: the widget behind a CWnd. Only platform
// sources and the platform's own tests include this header.

#include "platform/3-window/Wnd.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class CWndImpl {
public:
    explicit CWndImpl(CWnd* pOwner) : m_pOwner(pOwner) {}
    ~CWndImpl();
    CWndImpl(const CWndImpl&) = delete;
    CWndImpl& operator=(const CWndImpl&) = delete;

    // The widget, or null before creation and after the widget is gone.
    QWidget* Widget() const { return m_pWidget.data(); }

    // Binds a widget to its window. With bOwnsWidget the window deletes the
    // widget when it is destroyed itself; otherwise it only lets go of it
    // (a control whose widget belongs to its dialog's widget). When the
    // widget is deleted first (its parent widget went), the window is told:
    // it gets WM_DESTROY and PostNcDestroy and has no widget from then on.
    static void AttachWidget(CWnd* pWnd, QWidget* pWidget, bool bOwnsWidget = true);
    // Lets go of the widget without deleting it and returns it.
    static QWidget* DetachWidget(CWnd* pWnd);
    static QWidget* GetWidget(const CWnd* pWnd) { return pWnd ? pWnd->m_pImpl->Widget() : nullptr; }
    // The window bound to a widget, or null.
    static CWnd* FromWidget(const QWidget* pWidget);
    // The nearest window bound to the widget or to one of its ancestors.
    static CWnd* FromWidgetOrAncestor(const QWidget* pWidget);

private:
    void OnWidgetDestroyed();

    CWnd* m_pOwner;
    QPointer<QWidget> m_pWidget;
    QMetaObject::Connection m_connDestroyed;
    bool m_bOwnsWidget = true;
};

inline QWidget* AfxGetWidget(const CWnd* pWnd) { return CWndImpl::GetWidget(pWnd); }
inline void AfxAttachWidget(CWnd* pWnd, QWidget* pWidget, bool bOwnsWidget = true)
{
    CWndImpl::AttachWidget(pWnd, pWidget, bOwnsWidget);
}
inline CWnd* AfxWndFromWidget(const QWidget* pWidget) { return CWndImpl::FromWidget(pWidget); }

// The window layer answers AfxGetMainWnd from the application's own pointer to
// its main window, which the application hands over when it is made (null
// when it goes).
void AfxSetMainWndSource(CWnd* const* ppMainWnd);
