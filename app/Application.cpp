#include "app/Application.h"

#include "app/AppWindow.h"
#include "app/InstanceChannel.h"
#include "app/MainWindow.h"
#include "app/QueuedGuiThread.h"
#include "connection/RasdClient.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramDirectory.h"
#include "platform/PulseSoundPlayer.h"
#include "platform/SystemClock.h"

#include <QApplication>
#include <QFont>
#include <QSessionManager>
#include <QMessageBox>

#include <cstdio>
#include <exception>

namespace tollgate {

namespace {

constexpr char kInstanceName[] = "Tollgate";

void ShowException(const char* what) {
    QMessageBox::critical(nullptr, QStringLiteral("Tollgate"), QString::fromUtf8(what));
}

// An exception that leaves an event handler is shown in an error box and the program goes
// on, as a failed settings write must be.
class TollgateApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override {
        try {
            return QApplication::notify(receiver, e);
        } catch (const std::exception& ex) {
            ShowException(ex.what());
        } catch (...) {
            ShowException("unknown error");
        }
        return false;
    }
};

} // namespace

int RunTollgate(int argc, char** argv) {
    InstanceLock lock;
    if (!lock.TryAcquire(kInstanceName)) {
        // Another instance runs: ask it to come to the front, open no window, read nothing.
        QCoreApplication app(argc, argv);
        InstanceChannel::AskToRaise(kInstanceName);
        return 1;
    }

    TollgateApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tollgate"));
    // The form names the classic Japanese UI font; any installed Japanese Gothic serves.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")});
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/MAINICON.png")));

    try {
        SystemClock clock;
        // Declared before the client: it outlives the client's notification thread.
        QueuedGuiThread gui(&app);
        RasdClient ras;
        PulseSoundPlayer sound;
        AppWindow appWindow;
        QtMessagePoster poster(appWindow);
        QtEventPump pump;
        MainWindow window(WindowServices{clock, ras, poster, pump, &sound, &gui},
                          ProgramDirectory());

        InstanceChannel channel;
        channel.Listen(kInstanceName, [&window] { window.RaiseFromOtherInstance(); });

        // The desktop session ending: the tray icon goes first (then the usual close).
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                         [&window] { window.form().QueryEndSession(); });

        window.FormCreate();
        // The router takes over once the form exists; NOTIFY_STARTUP, posted by FormCreate,
        // is delivered to it when the event loop runs.
        appWindow.SetForm(&window.form());
        window.show();
        QApplication::exec();
    } catch (const std::exception& ex) {
        ShowException(ex.what());
    }
    return 0;
}

} // namespace tollgate
