/*
 * Turns the two private message types, posted as AppEvents, into calls to the form's
 * AppWindowProc, and puts Qt's event posting and pumping behind MessagePoster and EventPump.
 */
#include "app/AppWindow.h"

#include "app/RasMainForm.h"

#include <QCoreApplication>

namespace tollgate {

bool AppWindow::event(QEvent* e) {
    const int type = e->type();
    if (type == WM_APP_HANGUP || type == WM_APP_NOTIFY) {
        const auto* m = static_cast<AppEvent*>(e);
        if (form_)
            form_->AppWindowProc(static_cast<unsigned>(type), m->wParam, m->lParam);
        // Consumed even before SetForm, so such a message is dropped.
        return true;
    }
    return QObject::event(e);
}

void QtMessagePoster::PostAppMessage(unsigned message, std::uintptr_t wParam,
                                     std::intptr_t lParam) {
    QCoreApplication::postEvent(&target_, new AppEvent(message, wParam, lParam));
}

void QtEventPump::ProcessMessages() {
    QCoreApplication::processEvents();
}

} // namespace tollgate
