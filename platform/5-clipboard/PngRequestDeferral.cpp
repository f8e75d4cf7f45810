/*
 * Stands in front of Qt's event handling on X11 and queues clipboard requests that may need the
 * PNG while a holder is registered. HoldPngRequests sets the holder, the event filter moves
 * matching requests into the queue, and ReleasePngRequests sends them through the X server again,
 * so they come back as new events. No lock guards the holder or the queue, so all of this has to
 * run on one thread.
 */
#include "platform/5-clipboard/PngRequestDeferral.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstring>
#include <vector>

namespace {

// Waits for the server's answer. The 0 lets the server create a name it does not know yet, so
// XCB_ATOM_NONE comes back only when the request fails.
xcb_atom_t InternAtom(xcb_connection_t* pConnection, const char* pszName)
{
    xcb_intern_atom_reply_t* pReply = xcb_intern_atom_reply(
        pConnection, xcb_intern_atom(pConnection, 0, static_cast<uint16_t>(std::strlen(pszName)), pszName), nullptr);
    const xcb_atom_t atom = pReply ? pReply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(pReply);
    return atom;
}

class CPngRequestDeferral : public QObject, public QAbstractNativeEventFilter {
public:
    explicit CPngRequestDeferral(xcb_connection_t* pConnection)
        : QObject(QCoreApplication::instance()), m_pConnection(pConnection),
          m_clipboard(InternAtom(pConnection, "CLIPBOARD")), m_png(InternAtom(pConnection, "image/png")),
          m_multiple(InternAtom(pConnection, "MULTIPLE"))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
        // The connection ends with the program; a request still waiting then
        // is refused, so that its program does not wait for ever.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            for (const xcb_selection_request_event_t& request : m_waiting)
                Refuse(request);
            m_waiting.clear();
            xcb_flush(m_pConnection);
            // From here on Hold, Release and the filter leave the connection alone, even if a
            // content is destroyed later during shutdown.
            m_bClosed = true;
        });
    }

    void Hold(const void* pHolder)
    {
        if (!m_bClosed)
            m_pHolder = pHolder;
    }

    void Release(const void* pHolder)
    {
        // The holder goes before the requests are resent; they return through the event loop,
        // where the filter now lets them pass to Qt.
        if (m_pHolder == pHolder)
            m_pHolder = nullptr;
        if (m_bClosed || m_waiting.empty())
            return;
        for (const xcb_selection_request_event_t& request : m_waiting) {
            // An event as the server delivers it, 32 bytes long.
            char event[32] = {};
            std::memcpy(event, &request, sizeof request);
            // A request that was already resent once carries the top bit; this writes the plain
            // type again.
            event[0] = XCB_SELECTION_REQUEST;
            xcb_send_event(m_pConnection, 0, request.owner, XCB_EVENT_MASK_NO_EVENT, event);
        }
        m_waiting.clear();
        xcb_flush(m_pConnection);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* pMessage, qintptr*) override
    {
        if (!m_pHolder || m_bClosed || eventType != "xcb_generic_event_t")
            return false;
        const auto* pEvent = static_cast<const xcb_generic_event_t*>(pMessage);
        // The top bit marks an event sent by a client, as the resent ones are.
        if ((pEvent->response_type & 0x7F) != XCB_SELECTION_REQUEST)
            return false;
        const auto* pRequest = reinterpret_cast<const xcb_selection_request_event_t*>(pEvent);
        // A MULTIPLE request may name the PNG among its targets.
        if (pRequest->selection != m_clipboard || (pRequest->target != m_png && pRequest->target != m_multiple))
            return false;
        if (m_waiting.size() >= kMostWaitingPngRequests) {
            // With 64 requests waiting, the 65th is answered here. It still returns true, since Qt
            // would otherwise answer it a second time.
            Refuse(*pRequest);
            xcb_flush(m_pConnection);
            return true;
        }
        m_waiting.push_back(*pRequest);
        return true;
    }

private:
    void Refuse(const xcb_selection_request_event_t& request)
    {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        // No property is how X11 tells a requestor that its conversion was refused.
        notify.property = XCB_NONE;
        // xcb_send_event reads 32 bytes but the notify structure has only 24, so it is copied into
        // a zeroed buffer first.
        char event[32] = {};
        std::memcpy(event, &notify, sizeof notify);
        xcb_send_event(m_pConnection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
    }

    xcb_connection_t* m_pConnection;
    xcb_atom_t m_clipboard;
    xcb_atom_t m_png;
    xcb_atom_t m_multiple;
    const void* m_pHolder = nullptr;
    std::vector<xcb_selection_request_event_t> m_waiting;
    bool m_bClosed = false;
};

// The program's one deferral, made on the first copy; null off X11.
CPngRequestDeferral* Deferral()
{
    // Becomes null when the application deletes the deferral, its child; bTried then keeps a late
    // call from making another.
    static QPointer<CPngRequestDeferral> pDeferral;
    static bool bTried = false;
    if (!bTried && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        bTried = true;
        auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (pX11 && pX11->connection())
            pDeferral = new CPngRequestDeferral(pX11->connection());
    }
    return pDeferral;
}

}  // namespace

void HoldPngRequests(const void* pHolder)
{
    if (CPngRequestDeferral* pDeferral = Deferral())
        pDeferral->Hold(pHolder);
}

void ReleasePngRequests(const void* pHolder)
{
    if (CPngRequestDeferral* pDeferral = Deferral())
        pDeferral->Release(pHolder);
}
