#include "companions/Companions.h"

#include "app/RasMainForm.h"

namespace tollgate {

// The companion programs are not started yet: these keep the call sites in place.

void Companions::LaunchCompanionApp(const std::string&, const std::string&, int) {}

int Companions::CheckCompanionAppEnd(const std::string&, int) {
    return 0;
}

void Companions::CloseCompanionApp(const std::string&, int, int) {}

} // namespace tollgate
