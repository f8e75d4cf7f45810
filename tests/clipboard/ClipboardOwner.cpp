// Puts one of the test pictures on the X clipboard and keeps it there, since
// an X selection lives only as long as its owner. It writes "ready" once it
// owns the clipboard and quits when its stdin closes or after a minute.
// After "ready" it lists the requests for the picture as they reach it, one
// a line: "request image/png", or "resent image/png" for a
// request that the clipboard took aside and sent again, then "while the PNG
// was made" or "once the PNG was done". A line on its stdin asks how many
// copies the clipboard still holds, answered with "held N".

#include "platform/5-clipboard/OleDataSource.h"
#include "platform/5-clipboard/private/DibMimeData.h"

#include "DibBlocks.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QClipboard>
#include <QSocketNotifier>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Sees every event before the clipboard's own filter, which was installed
// before it.
class CRequestLog : public QAbstractNativeEventFilter {
public:
    CRequestLog()
    {
        m_pConnection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        for (const char* pszName : {"image/png", "image/bmp"})
            m_targets.emplace_back(Intern(pszName), pszName);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* pMessage, qintptr*) override
    {
        const auto* pEvent = static_cast<const xcb_generic_event_t*>(pMessage);
        if (eventType != "xcb_generic_event_t" || (pEvent->response_type & 0x7F) != XCB_SELECTION_REQUEST)
            return false;
        const auto* pRequest = reinterpret_cast<const xcb_selection_request_event_t*>(pEvent);
        for (const auto& [atom, name] : m_targets) {
            if (pRequest->target != atom)
                continue;
            const auto* pData = dynamic_cast<const CDibMimeData*>(QGuiApplication::clipboard()->mimeData());
            const bool bDone = !pData || pData->PngFuture().isFinished();
            const std::string line = std::string(pEvent->response_type & 0x80 ? "resent " : "request ") + name +
                                     (bDone ? " once the PNG was done\n" : " while the PNG was made\n");
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
        }
        return false;
    }

private:
    xcb_atom_t Intern(const char* pszName)
    {
        xcb_intern_atom_reply_t* pReply = xcb_intern_atom_reply(
            m_pConnection, xcb_intern_atom(m_pConnection, 0, uint16_t(std::strlen(pszName)), pszName), nullptr);
        const xcb_atom_t atom = pReply ? pReply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(pReply);
        return atom;
    }

    xcb_connection_t* m_pConnection = nullptr;
    std::vector<std::pair<xcb_atom_t, std::string>> m_targets;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string wanted = argc > 1 ? argv[1] : "Plain24";
    std::vector<dibtest::CBlockCase> cases = dibtest::AllCases();
    cases.push_back(dibtest::Large24());
    for (const dibtest::CBlockCase& c : cases) {
        if (c.name != wanted)
            continue;
        auto* pSource = new COleDataSource;
        pSource->CacheGlobalData(CF_DIB, dibtest::ToGlobal(c.block));
        pSource->SetClipboard();
    }
    if (!QGuiApplication::clipboard()->ownsClipboard()) {
        std::fprintf(stderr, "could not take the clipboard\n");
        return 1;
    }

    CRequestLog log;
    app.installNativeEventFilter(&log);

    QSocketNotifier stdinWatch(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinWatch, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit();
            return;
        }
        // Any line asks how many copies the clipboard still holds.
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n')
                std::printf("held %d\n", CountClipboardCopiesHeld());
        }
        std::fflush(stdout);
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
