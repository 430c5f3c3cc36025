#include "connection/ForcedDisconnection.h"

#include "tests/support/ScheduleDriver.h"

#include <gtest/gtest.h>

using namespace tollgate;
using namespace tollgate::test;

namespace {

std::string Countdown(int n) {
    return "切断前-" + std::to_string(n) + "秒 :(解除)";
}

struct ForcedCut : ::testing::Test {
    explicit ForcedCut(double start = EncodeDateTime(2026, 12, 1, 10, 0, 0)) : h(start) {
        Settings& s = h.form.settings;
        s.cRasStopComp = 1;
        s.cRasStopCompCount = 3;
        s.cRasStopCompCount2 = 5;
        s.tRasStopComp = 0;
        s.tRasStopCompHour = 8;
        s.FixFrontDisplay_15 = 1;
        s.FixTimeOverMinute = 1;
        s.WavFilePath = "/sounds/warn.wav";
    }
    void StartAt(int hour, int minute, int second = 0) {
        h.clock.setNow(EncodeDateTime(2026, 12, 1, hour, minute, second));
        d.StartCall();
    }
    // Presses the countdown button whenever it shows, for the first `count` countdowns.
    std::function<void(const std::string&)> CancelCountdowns(std::size_t count) {
        return [this, count](const std::string& now) {
            if (h.view.countdownVisible && d.Lines("sound").size() <= count) {
                h.form.forcedCut.OffLineStopClick();
                d.log.push_back(now + " click");
            }
        };
    }

    MainFormHarness h;
    ScheduleDriver d{h};
};

TEST_F(ForcedCut, DayCallCountsDownFromSecond45AndCutsAtSecond55) {
    StartAt(10, 0);
    d.Run(600);
    EXPECT_EQ(d.FirstAt(Countdown(14)), "10:02:45");
    EXPECT_EQ(d.FirstAt("sound"), "10:02:45");
    EXPECT_EQ(d.FirstAt(Countdown(5)), "10:02:54");
    EXPECT_EQ(d.FirstAt("cut"), "10:02:55");
    EXPECT_EQ(d.Lines("sound").size(), 1u);
    EXPECT_EQ(h.sound.plays, std::vector<std::string>{"/sounds/warn.wav"});
    EXPECT_EQ(h.form.RedialCount, 0);
    EXPECT_TRUE(h.view.staysOnTop);
    EXPECT_EQ(h.view.restores, 1);

    // While the line is still up every tick of the window repeats the request.
    const int requests = h.poster.Count(WM_APP_HANGUP);
    d.Run(1.6, false);
    EXPECT_EQ(h.poster.Count(WM_APP_HANGUP), requests + 2);
}

TEST_F(ForcedCut, CancelSkipsThatCutAndTheNextCountdownComesOneUnitLater) {
    StartAt(10, 0);
    h.form.RedialCount = 2;
    d.Run(600, true, [this](const std::string& now) {
        if (now == "10:02:50" && h.view.countdownVisible) {
            h.form.forcedCut.OffLineStopClick();
            EXPECT_FALSE(h.view.countdownVisible);
            EXPECT_FALSE(h.view.staysOnTop);
            EXPECT_EQ(h.form.IntervalCutState, CutCancelled);
            EXPECT_EQ(h.form.TimeCutState, CutCancelled);
        }
    });
    EXPECT_EQ(d.FirstAt("cut"), "10:05:55");
    EXPECT_EQ(d.Lines("sound"), (std::vector<std::string>{"10:02:45", "10:05:45"}));
    EXPECT_EQ(h.form.RedialCount, 0);
    // The cancelled countdown kept its window quiet until second 59; the first tick after
    // it cleared both states.
    EXPECT_EQ(d.FirstAt(Countdown(10)), "10:02:49");
    EXPECT_EQ(d.FirstAt(Countdown(9)), "10:05:50");
}

TEST_F(ForcedCut, NightCallUsesTheNightInterval) {
    StartAt(23, 30);
    d.Run(900);
    EXPECT_EQ(d.FirstAt(Countdown(14)), "23:34:45");
    EXPECT_EQ(d.FirstAt("cut"), "23:34:55");
}

TEST_F(ForcedCut, IntervalFollowsTheClockButTheGridStaysOnTheCallsStart) {
    // 22:50: units of 3 minutes until 23:00, then of 5, all counted from the call's start.
    StartAt(22, 50);
    d.Run(1800, true, CancelCountdowns(3));
    EXPECT_EQ(d.Lines("sound"),
              (std::vector<std::string>{"22:52:45", "22:55:45", "22:58:45", "23:04:45"}));
    EXPECT_EQ(d.FirstAt("cut"), "23:04:55");
}

TEST_F(ForcedCut, MorningSwitchToTheDayInterval) {
    StartAt(7, 50);
    d.Run(1800, true, CancelCountdowns(2));
    // Night units of 5: call minutes 4 and 9; from 8:00 units of 3: minute 11.
    EXPECT_EQ(d.Lines("sound"), (std::vector<std::string>{"07:54:45", "07:59:45", "08:01:45"}));
    EXPECT_EQ(d.FirstAt("cut"), "08:01:55");
}

TEST_F(ForcedCut, CutMissedDuringALongSoundIsCaughtOnlyAtSeconds0_2_3) {
    struct Case {
        std::uint32_t soundMs;
        const char* cut;           // when the cut is requested ("" none in ten minutes)
        const char* nextCountdown; // the next countdown, when the cut was dropped
    };
    // The first countdown's sound starts at 10:02:45.6; the tick after it comes at once.
    for (const Case c : {Case{17000, "10:03:02", ""}, Case{14800, "10:03:00", ""},
                         Case{16000, "", "10:05:45"}, Case{19000, "", "10:05:45"}}) {
        SCOPED_TRACE(c.soundMs);
        MainFormHarness fresh;
        fresh.form.settings = h.form.settings;
        fresh.sound.lengthMs = c.soundMs;
        ScheduleDriver drv(fresh);
        drv.StartCall();
        drv.Run(600);
        EXPECT_EQ(drv.FirstAt("cut"), c.cut);
        const auto sounds = drv.Lines("sound");
        ASSERT_FALSE(sounds.empty());
        EXPECT_EQ(sounds[0], "10:02:45");
        if (*c.nextCountdown) {
            ASSERT_GE(sounds.size(), 2u);
            EXPECT_EQ(sounds[1], c.nextCountdown);
        } else {
            EXPECT_EQ(sounds.size(), 1u);
        }
    }
}

TEST_F(ForcedCut, IntervalOfOneMinute) {
    h.form.settings.cRasStopCompCount = 1;
    StartAt(10, 0);
    d.Run(200, true, [this](const std::string& now) {
        // Cancel the first two countdowns, let the third one cut.
        if (h.view.countdownVisible && d.Lines("sound").size() < 3) {
            h.form.forcedCut.OffLineStopClick();
        }
    });
    EXPECT_EQ(d.Lines("sound"), (std::vector<std::string>{"10:00:45", "10:01:45", "10:02:45"}));
    EXPECT_EQ(d.FirstAt("cut"), "10:02:55");
}

TEST_F(ForcedCut, ClockCutCountsDownFromSecond46OfThePreviousMinute) {
    h.form.settings.cRasStopComp = 0;
    h.form.settings.tRasStopComp = 1;
    h.form.settings.tRasStopCompHour = 22;
    h.form.settings.tRasStopCompHourMinute = 0;
    StartAt(21, 58);
    d.Run(300);
    EXPECT_EQ(d.FirstAt(Countdown(13)), "21:59:46");
    EXPECT_EQ(d.FirstAt("sound"), "21:59:46");
    EXPECT_EQ(d.FirstAt(Countdown(0)), "21:59:59");
    EXPECT_EQ(d.FirstAt("cut"), "22:00:00");
}

TEST_F(ForcedCut, ClockCutAtMidnightWarnsAt2359) {
    h.form.settings.cRasStopComp = 0;
    h.form.settings.tRasStopComp = 1;
    h.form.settings.tRasStopCompHour = 0;
    h.form.settings.tRasStopCompHourMinute = 0;
    StartAt(23, 58);
    d.Run(300);
    EXPECT_EQ(d.FirstAt(Countdown(13)), "23:59:46");
    EXPECT_EQ(d.FirstAt("cut"), "00:00:00");
}

TEST_F(ForcedCut, CancelledClockCutComesBackTheNextDay) {
    h.form.settings.cRasStopComp = 0;
    h.form.settings.tRasStopComp = 1;
    h.form.settings.tRasStopCompHour = 22;
    StartAt(21, 59, 30);
    d.Run(86400 + 60, true, [this](const std::string& now) {
        if (now == "21:59:50" && d.Lines("sound").size() == 1) {
            h.form.forcedCut.OffLineStopClick();
        }
    });
    EXPECT_EQ(d.Lines("sound"), (std::vector<std::string>{"21:59:46", "21:59:46"}));
    EXPECT_EQ(d.ticks > 100000, true); // a whole day went by before the cut
    EXPECT_EQ(d.FirstAt("cut"), "22:00:00");
}

TEST_F(ForcedCut, ArmedStateInsideTheClockMinuteCutsWithoutCountdown) {
    h.form.settings.cRasStopComp = 0;
    h.form.settings.tRasStopComp = 1;
    h.form.settings.tRasStopCompHour = 10;
    h.form.settings.tRasStopCompHourMinute = 0;
    StartAt(10, 0, 20); // the form was just created: both states are 1
    d.Run(5);
    // The first tick with the connection time running (10:00:21.6) cuts.
    EXPECT_EQ(d.FirstAt("cut"), "10:00:21");
    EXPECT_TRUE(h.sound.plays.empty());
}

TEST_F(ForcedCut, WithoutFrontDisplayOrWithAHiddenWindowTheWindowStaysWhereItIs) {
    for (const bool hidden : {false, true}) {
        MainFormHarness fresh;
        fresh.form.settings = h.form.settings;
        if (hidden) {
            fresh.view.windowVisible = false;
        } else {
            fresh.form.settings.FixFrontDisplay_15 = 0;
        }
        ScheduleDriver drv(fresh);
        drv.StartCall();
        drv.Run(600);
        EXPECT_EQ(drv.FirstAt("cut"), "10:02:55");
        EXPECT_EQ(fresh.sound.plays.size(), 1u); // the sound still plays
        EXPECT_EQ(fresh.view.restores, 0);
        EXPECT_FALSE(fresh.view.staysOnTop);
    }
}

// The cut and warning windows on their own, state by state.
TEST(ForcedCutWindows, IntervalChecksByCallTimeAndState) {
    struct Case {
        int h, m, s;
        int a;
        std::int32_t state;
        int cut, warning;
    };
    const Case cases[] = {
        {0, 0, 2, 3, CutArmed, 0, 0},      // just after start, state 1: no cut
        {1, 0, 2, 3, CutArmed, 0, 0},      // first half minute of an hour: no cut
        {1, 0, 31, 1, CutArmed, 0, 0},     // M = 60, a = 1: not second 0, 2, 3 or 55+
        {0, 2, 44, 3, CutArmed, 0, 0},     // before the warning window
        {0, 2, 45, 3, CutIdle, 0, 1},      // warning opens at second 45
        {0, 2, 55, 3, CutArmed, 1, 1},     // cut at second 55
        {0, 2, 55, 3, CutCancelled, 0, 1}, // cancelled: silent window, no cut
        {0, 2, 55, 3, CutIdle, 0, 1},      // idle state never cuts
        {0, 3, 0, 3, CutArmed, 1, 0},      // missed window: caught at second 0
        {0, 3, 1, 3, CutArmed, 0, 0},      // ... but not at second 1
        {0, 3, 2, 3, CutArmed, 1, 0},      //
        {0, 3, 3, 3, CutArmed, 1, 0},      //
        {0, 3, 4, 3, CutArmed, 0, 0},      //
        {0, 1, 2, 1, CutArmed, 1, 0},      // interval 1: every minute is a unit start
        {0, 2, 55, 0, CutArmed, 0, 0},     // interval 0: off
        {0, 2, 55, -3, CutArmed, 0, 0},    // a negative interval is off as well
        {2, 59, 58, 3, CutArmed, 1, 1},    // M = 179
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.h << ":" << c.m << ":" << c.s << " a=" << c.a << " state=" << c.state);
        MainFormHarness h;
        h.form.settings.cRasStopComp = 1;
        h.form.settings.cRasStopCompCount = c.a;
        h.form.TelElapsedMs = ((c.h * 60 + c.m) * 60 + c.s) * 1000 + 999;
        h.form.IntervalCutState = c.state;
        EXPECT_EQ(h.form.forcedCut.CheckIntervalCut(), c.cut);
        EXPECT_EQ(h.poster.Count(WM_APP_HANGUP), c.cut);
        h.form.IntervalCutState = c.state;
        EXPECT_EQ(h.form.forcedCut.CheckIntervalWarning(), c.warning);
        if (c.warning && c.state != CutCancelled) {
            EXPECT_EQ(h.form.IntervalCutState, CutArmed);
            EXPECT_EQ(h.view.countdownCaption, Countdown(59 - c.s));
        } else {
            EXPECT_EQ(h.view.captions.size(), 0u);
        }
    }
}

TEST(ForcedCutWindows, CurrentIntervalByHour) {
    for (int hour = 0; hour < 24; ++hour) {
        MainFormHarness h(EncodeDateTime(2026, 12, 1, hour, 59, 59));
        h.form.settings.cRasStopCompCount = 3;
        h.form.settings.cRasStopCompCount2 = 5;
        EXPECT_EQ(h.form.forcedCut.CurrentCutInterval(), hour >= 8 && hour <= 22 ? 3 : 5) << hour;
    }
}

} // namespace
