#include "presentation/Presentation.h"

#include "app/RasMainForm.h"

namespace tollgate {

// The tray icon and the window rules are not there yet: these keep the call sites in place.

void Presentation::SetTrayIcon(int) {}

void Presentation::ShowTimeInTitle(const std::string&, int) {}

void Presentation::ApplyOnLineWindowRule() {}

void Presentation::ApplyOffLineWindowRule() {}

} // namespace tollgate
