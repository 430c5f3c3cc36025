/*
 * Posts each task to the context object's thread through its event queue.
 */
#include "app/QueuedGuiThread.h"

#include <QMetaObject>

namespace tollgate {

void QueuedGuiThread::RunOnGuiThread(std::function<void()> task) {
    QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

} // namespace tollgate
