#include "platform/6-docview/LockKeys.h"

#include "platform/3-window/AfxRes.h"

#include <QGuiApplication>

// The X11 headers define macros (None, Bool, Status, KeyPress) that clash
// with Qt's names, so they come after every Qt header.
#include <X11/XKBlib.h>

namespace {

struct LockKeyState {
    bool bKnown = false;
    bool bCaps = false;
    bool bNum = false;
    bool bScroll = false;
};

LockKeyState g_lockKeys;
bool g_bRead = false;

Display* X11Display()
{
    auto* pApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!pApp)
        return nullptr;
    // Only the xcb platform has an X connection; the offscreen and Wayland
    // platforms give no native interface, or one without a display.
    auto* pX11 = pApp->nativeInterface<QNativeInterface::QX11Application>();
    return pX11 ? pX11->display() : nullptr;
}

bool ReadIndicator(Display* pDisplay, const char* pszName, bool* pbOn)
{
    Atom atom = XInternAtom(pDisplay, pszName, True);
    if (atom == 0)
        return false;
    Bool bState = False;
    if (!XkbGetNamedIndicator(pDisplay, atom, nullptr, &bState, nullptr, nullptr))
        return false;
    *pbOn = bState != False;
    return true;
}

}  // namespace

void AfxRefreshLockKeyState()
{
    g_bRead = true;
    g_lockKeys = LockKeyState{};
    Display* pDisplay = X11Display();
    if (!pDisplay)
        return;
    bool bCaps = false;
    bool bNum = false;
    bool bScroll = false;
    bool bKnown = ReadIndicator(pDisplay, "Caps Lock", &bCaps);
    bKnown = ReadIndicator(pDisplay, "Num Lock", &bNum) || bKnown;
    bKnown = ReadIndicator(pDisplay, "Scroll Lock", &bScroll) || bKnown;
    g_lockKeys = LockKeyState{bKnown, bCaps, bNum, bScroll};
}

bool AfxIsLockKeyOn(UINT nIndicatorID, bool* pbKnown)
{
    if (!g_bRead)
        AfxRefreshLockKeyState();
    if (pbKnown)
        *pbKnown = g_lockKeys.bKnown;
    if (!g_lockKeys.bKnown)
        return false;
    switch (nIndicatorID) {
    case ID_INDICATOR_CAPS:
        return g_lockKeys.bCaps;
    case ID_INDICATOR_NUM:
        return g_lockKeys.bNum;
    case ID_INDICATOR_SCRL:
        return g_lockKeys.bScroll;
    default:
        return false;
    }
}
