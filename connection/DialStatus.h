#pragma once

namespace tollgate {

class RasMainForm;

// Kinds of ShowDialStatus.
constexpr int StatusDialStarted = 1;
constexpr int StatusReady = 2;
constexpr int StatusDetected = 3;
constexpr int StatusNoEntry = 4;
constexpr int StatusRedialing = 5;

// The two lines of the "( Status )" box on the main window.
class DialStatus {
public:
    explicit DialStatus(RasMainForm& form) : f(form) {}

    // Writes the texts of the given kind; any other kind changes nothing.
    void ShowDialStatus(int kind);

private:
    RasMainForm& f;
};

} // namespace tollgate
