// Puts one of the test pictures on the X clipboard and keeps it there, since
// an X selection lives only as long as its owner. It writes "ready" once it
// owns the clipboard and quits when its stdin closes or after a minute.

#include "platform/5-clipboard/OleDataSource.h"

#include "DibBlocks.h"

#include <QApplication>
#include <QClipboard>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string wanted = argc > 1 ? argv[1] : "Plain24";
    for (const dibtest::CBlockCase& c : dibtest::AllCases()) {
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

    QSocketNotifier stdinWatch(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinWatch, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
