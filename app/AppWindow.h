#pragma once

#include "app/AppMessages.h"

#include <QEvent>
#include <QObject>

#include <functional>

namespace tollgate {

class RasMainForm;

// A private message as a Qt event: type 1025 (WM_APP_HANGUP) or 1026 (WM_APP_NOTIFY).
class AppEvent : public QEvent {
public:
    AppEvent(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(static_cast<QEvent::Type>(message)), wParam(wParam), lParam(lParam) {}
    const std::uintptr_t wParam;
    const std::intptr_t lParam;
};

// The program's message router: the private messages are posted to this object and
// handed to the main form's AppWindowProc from the event loop, never inside the poster.
class AppWindow : public QObject {
    Q_OBJECT
public:
    explicit AppWindow(QObject* parent = nullptr) : QObject(parent) {}
    void SetForm(RasMainForm* form) { form_ = form; }

protected:
    bool event(QEvent* e) override;

private:
    RasMainForm* form_ = nullptr;
};

// Posts to an AppWindow; safe from any thread.
class QtMessagePoster final : public MessagePoster {
public:
    explicit QtMessagePoster(AppWindow& target) : target_(target) {}
    void PostAppMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;

private:
    AppWindow& target_;
};

// Runs the pending events once (timer ticks, posted messages, painting).
class QtEventPump final : public EventPump {
public:
    void ProcessMessages() override;
};

} // namespace tollgate
