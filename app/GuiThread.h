#pragma once

#include <functional>

namespace tollgate {

// Hands work to the GUI thread: RunOnGuiThread may be called from any thread and returns
// at once; the task runs later on the GUI thread, in the order queued. Used for the dial
// notifications, which the dial-up service delivers on a thread of its own.
class GuiThread {
public:
    virtual ~GuiThread() = default;
    virtual void RunOnGuiThread(std::function<void()> task) = 0;
};

} // namespace tollgate
