#pragma once

#include "app/GuiThread.h"

#include <QObject>

namespace tollgate {

// Runs tasks on the thread of a QObject through its event queue (a queued invocation),
// whatever thread queues them. Tasks queued after that object is gone are dropped.
class QueuedGuiThread final : public GuiThread {
public:
    explicit QueuedGuiThread(QObject* context) : context_(context) {}
    void RunOnGuiThread(std::function<void()> task) override;

private:
    QObject* context_;
};

} // namespace tollgate
