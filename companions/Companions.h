#pragma once

#include <string>

namespace tollgate {

class RasMainForm;

// The companion programs tied to a connection: started when the program's own connection
// comes up, watched while it runs, closed (or the third one started) when it ends.
// Slots are 1 to 3.
class Companions {
public:
    explicit Companions(RasMainForm& form) : f(form) {}

    // Starts the program unless the slot's earlier program still runs.
    void LaunchCompanionApp(const std::string& name, const std::string& options, int slot);
    // Returns 1 when it found the slot's program ended and requested a hang-up, else 0.
    int CheckCompanionAppEnd(const std::string& name, int slot);
    // Asks a still running program of the slot to close when closeFlag is 1.
    void CloseCompanionApp(const std::string& name, int slot, int closeFlag);

private:
    [[maybe_unused]] RasMainForm& f;
};

} // namespace tollgate
