#include "app/RasMainForm.h"

namespace tollgate {

RasMainForm::RasMainForm(MainServices services) : sv(services) {
    const std::uint32_t tick = sv.clock.tickCount();
    ConnectStartTime = sv.clock.now();
    ConnectStartTick = tick;
    ConnectElapsedMs = tick;
    TelStartTick = tick;
    TelElapsedMs = tick;
}

} // namespace tollgate
