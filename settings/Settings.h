#pragma once

#include <cstdint>
#include <string>

namespace tollgate {

// The user's options, one field per settings key (the key names are the field names).
// Texts are UTF-8 in memory. Before the first read every field is 0, false or empty;
// the defaults that a read gives are applied by LoadSettings.
struct Settings {
    // [Property]
    std::string RasEntryName;
    std::int32_t cRasStopComp = 0;
    std::int32_t cRasStopCompCount = 0;
    std::int32_t cRasStopCompCount2 = 0;
    std::int32_t tRasStopComp = 0;
    std::int32_t tRasStopCompHour = 0;
    std::int32_t tRasStopCompHourMinute = 0;
    // [OHTER]
    std::int32_t FixFrontDisplay_15 = 0;
    std::int32_t ConnectPass = 0;
    std::int32_t ReDial = 0;
    std::int32_t DialSpec = 0;
    // [pAmount]
    std::int32_t FixAmount = 0;
    std::int32_t MaxAmount = 0;
    std::int32_t FixTimeMinute = 0;
    std::int32_t FixTimeOverAmount = 0;
    std::int32_t FixTimeOverMinute = 0;
    std::int32_t SumStartDay = 0;
    std::int32_t OverSignalDisplay = 0;
    // [ApplicationProperty] (WavFilePath and CreateOption live in [OHTER])
    std::string ApplicationName;
    std::string ApplicationName2;
    std::string ApplicationName3;
    std::string ApplicationOpt;
    std::string ApplicationOpt2;
    std::string ApplicationOpt3;
    std::string WavFilePath;
    std::int32_t offLineAppStop = 0;
    std::int32_t offLineAppStop2 = 0;
    std::int32_t offLineAppStop3 = 0;
    std::int32_t ApplicationEndHangup = 0;
    std::int32_t appCreateRun = 0;
    std::int32_t OffLineRun = 0;
    std::int32_t ApplicationRun = 0;
    std::int32_t ApplicationAtWait = 0;
    std::int32_t TaskBarOnTime = 0;
    std::int32_t TaskBarOnTimeControl = 0;
    std::int32_t CreateOption = 0;
    bool OnLineMinimize = false;
    bool OnLineMinimizeAtTray = false;
    std::int32_t OffLineMinimize = 0;
};

} // namespace tollgate
