#pragma once

// Drives the connection monitor's online ticks of a connected line on the fake clock,
// 800 ms apart as the program's timer does (a tick delayed by a blocking sound runs as soon as the
// thread is free, as a timer that missed its time does), and writes what the user would notice into
// a timeline: "10:02:45 切断前-14秒 :(解除)", "10:02:45 sound", "10:02:55 cut", "10:03:00 hide".

#include "tests/support/MainFormHarness.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tollgate::test {

inline std::string ClockText(double dateTime) {
    const auto p = DecodeDateTime(dateTime);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    return buf;
}

class ScheduleDriver {
public:
    static constexpr std::uint32_t kTickMs = 800;

    explicit ScheduleDriver(MainFormHarness& h) : h_(h) {}

    // A call whose call time starts now: an offline tick takes it up 800 ms before, the
    // first online tick starts the call time, the second the connection time. It counts as
    // the program's own connection, so the settings of the form stay in force.
    void StartCall(const std::string& entry = "Office") {
        RasMainForm& f = h_.form;
        h_.clock.setNow(h_.clock.now() - kTickMs / 86400000.0);
        h_.clock.setTick(h_.clock.tickCount() - kTickMs);
        f.RasConnHandle = h_.ras.addConnection(entry, RASCS_Connected);
        f.monitor.OnCheckTimerTimer();
        nextTick_ = h_.clock.tickCount() + kTickMs;
    }
    // The line goes away; the next tick ends the session.
    void EndCall() { h_.ras.forget(h_.form.RasConnHandle); }

    // Ticks until the wall clock has passed `seconds` more seconds, or until a cut was
    // requested when stopAtCut is set. `beforeTick` runs before each tick (a user action).
    void Run(double seconds, bool stopAtCut = true,
             const std::function<void(const std::string& now)>& beforeTick = {}) {
        const std::uint32_t end = h_.clock.tickCount() + static_cast<std::uint32_t>(seconds * 1000);
        while (static_cast<std::int32_t>(end - nextTick_) >= 0) {
            const std::int32_t wait = static_cast<std::int32_t>(nextTick_ - h_.clock.tickCount());
            if (wait > 0) {
                h_.clock.advance(static_cast<std::uint32_t>(wait));
            }
            const std::string now = ClockText(h_.clock.now());
            if (beforeTick) {
                beforeTick(now);
            }
            const auto captions = h_.view.captions.size();
            const auto plays = h_.sound.plays.size();
            const bool wasVisible = h_.view.countdownVisible;
            const int cuts = h_.poster.Count(WM_APP_HANGUP);
            h_.form.monitor.OffCheckTimerTimer();
            ++ticks;
            if (h_.sound.plays.size() > plays) {
                log.push_back(now + " sound");
            }
            // Only the caption set after the sound is what the tick shows.
            if (h_.view.captions.size() > captions && h_.view.captions.back() != lastCaption_) {
                lastCaption_ = h_.view.captions.back();
                log.push_back(now + " " + lastCaption_);
            }
            if (wasVisible && !h_.view.countdownVisible) {
                log.push_back(now + " hide");
            }
            const bool cut = h_.poster.Count(WM_APP_HANGUP) > cuts;
            if (cut) {
                log.push_back(now + " cut");
            }
            nextTick_ += kTickMs;
            if (static_cast<std::int32_t>(h_.clock.tickCount() - nextTick_) > 0) {
                nextTick_ = h_.clock.tickCount();
            }
            if (cut && stopAtCut) {
                return;
            }
        }
    }

    // The time of the first timeline line that ends with `what`, or "" if none.
    std::string FirstAt(const std::string& what) const {
        for (const auto& line : log) {
            if (line.size() >= 9 && line.substr(9) == what) {
                return line.substr(0, 8);
            }
        }
        return {};
    }
    std::vector<std::string> Lines(const std::string& what) const {
        std::vector<std::string> out;
        for (const auto& line : log) {
            if (line.size() >= 9 && line.substr(9) == what) {
                out.push_back(line.substr(0, 8));
            }
        }
        return out;
    }

    std::vector<std::string> log;
    int ticks = 0;

private:
    MainFormHarness& h_;
    std::uint32_t nextTick_ = 0;
    std::string lastCaption_;
};

} // namespace tollgate::test
