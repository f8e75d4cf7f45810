#include "platform/4-dialogs/QtMessageBox.h"

#include "platform/4-dialogs/private/DialogOwner.h"
#include "platform/4-dialogs/private/NeverMinimized.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

constexpr UINT kIconMask = 0x00F0;

MessageBoxSink& FallbackSink()
{
    static MessageBoxSink sink;
    return sink;
}

QMessageBox::Icon IconFor(UINT type)
{
    switch (type & kIconMask) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The width a title bar needs to show the whole caption. The window
// manager draws it in a font of its own, often a bold one, which Qt cannot
// ask for; the title font made bold stands for it. Beside the caption sit
// the window's icon, its close button and the margins, which window
// managers draw about as high as the title's line; six such squares leave
// room for them.
int TitleBarWidth(const QString& caption)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(caption) + 6 * metrics.height();
}

}  // namespace

int ShowQtMessageBox(const CMessageBoxRequest& request)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (FallbackSink())
            return FallbackSink()(request);
        return (request.type & MB_TYPEMASK) == MB_YESNO || (request.type & MB_TYPEMASK) == MB_YESNOCANCEL ? IDYES
                                                                                                          : IDOK;
    }

    QMessageBox box(IconFor(request.type), QString::fromStdString(request.caption),
                    QString::fromStdString(request.text), QMessageBox::NoButton, DialogOwnerWidget(nullptr));
    box.setTextFormat(Qt::PlainText);
    // A dialog to the window manager, transient for its owner (Qt makes it
    // so for a box with a parent), with a title and a close box only.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
    KeepFromStayingMinimized(&box);
    // A message box sizes itself to its text and buttons; a row of the
    // caption's width under them keeps a short text from cutting the
    // caption off in the title bar.
    if (auto* pLayout = qobject_cast<QGridLayout*>(box.layout())) {
        pLayout->addItem(new QSpacerItem(TitleBarWidth(box.windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                         pLayout->rowCount(), 0, 1, pLayout->columnCount());
    }
    box.setWindowModality(Qt::ApplicationModal);
    // The first button is the default, as in the system's boxes; Esc answers
    // Cancel where there is one and otherwise the only button.
    switch (request.type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    }

    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

void InstallQtMessageBoxSink()
{
    MessageBoxSink previous = SetMessageBoxSink(ShowQtMessageBox);
    // Installing twice must not make the Qt sink its own fallback.
    if (!FallbackSink())
        FallbackSink() = std::move(previous);
}
