/*
 * Checks Charge's monthly fee rule, the charge label and the fixed-fee warning. The first test
 * calls ComputeCharge directly with plans built by Plan; the others drive a MainFormHarness form
 * and inspect what its view recorded. The cases pin down the rule: the fixed fee, plus the over
 * amount for each started block of FixTimeOverMinute minutes beyond FixTimeMinute, capped by
 * MaxAmount when that is non-zero.
 */
#include "accounting/Charge.h"

#include "settings/Settings.h"
#include "tests/support/MainFormHarness.h"

#include <gtest/gtest.h>

using namespace tollgate;
using namespace tollgate::test;

namespace {

// Only the five fields the charge rule reads are set; the rest keep the zero values of a fresh
// Settings.
Settings Plan(int fix, int minutes, int overAmount, int overMinutes, int max) {
    Settings s;
    s.FixAmount = fix;
    s.FixTimeMinute = minutes;
    s.FixTimeOverAmount = overAmount;
    s.FixTimeOverMinute = overMinutes;
    s.MaxAmount = max;
    return s;
}

TEST(Charge, ComputesTheMonthsCharge) {
    struct Case {
        Settings plan;
        std::int32_t seconds;
        std::int32_t yen;
    };
    // The plan is 2000 yen for 600 included minutes, then 10 yen per started 3-minute block, with
    // no cap.
    const Settings p = Plan(2000, 600, 10, 3, 0);
    // For example, 36181 s is 3 min 1 s past the included time, which is 4 started minutes and so
    // 2 blocks, giving 2020. A 31-day month is 44640 minutes: 44580 of them lie beyond the
    // included 60, which makes 1486 blocks of 30 minutes.
    const Case cases[] = {
        {p, 36000, 2000}, // 600 minutes: all included
        {p, 36001, 2010}, // a started minute starts a block
        {p, 36180, 2010},
        {p, 36181, 2020},
        {Plan(2000, 600, 10, 3, 2015), 36181, 2015}, // capped
        {Plan(0, 0, 0, 1, 0), 0, 0},                 // the defaults
        {Plan(0, 0, 0, 1, 0), 5000, 0},
        {Plan(0, 0, 10, 1, 0), 1, 10}, // no included minutes: every started minute
        {Plan(0, 0, 10, 1, 0), 60, 10},
        {Plan(0, 0, 10, 1, 0), 61, 20},
        {Plan(0, 0, 10, 1, 0), 0, 0},
        {Plan(2000, 600, 10, 3, 1500), 0, 1500}, // a cap below the fixed fee always shows
        {Plan(2000, 600, 10, 3, 1500), 99999, 1500},
        {Plan(2000, 600, 10, 0, 0), 99999, 2000}, // block length 0: nothing beyond the fee
        {Plan(1000, 60, 100, 30, 0), 31 * 86400, 1000 + 1486 * 100}, // a whole month online
    };
    for (const Case& c : cases) {
        // The message names the case's seconds, cap and block length, since the cases are not
        // otherwise labelled.
        EXPECT_EQ(Charge::ComputeCharge(c.plan, c.seconds), c.yen)
            << c.seconds << " s, max " << c.plan.MaxAmount << ", block "
            << c.plan.FixTimeOverMinute;
    }
}

TEST(Charge, DisplayAddsTheRunningConnectionAndSetsTheLabelOnlyWhenItChanges) {
    MainFormHarness h;
    h.form.settings = Plan(2000, 600, 10, 3, 0);
    h.form.MonthTotalSeconds = 35990;
    // 35990 stored seconds plus the running 10 s make exactly 36000, still all included. The 11000
    // ms below tips the total into the first block.
    h.form.ConnectElapsedMs = 10999; // 10 whole seconds
    h.form.charge.UpdateChargeDisplay();
    EXPECT_EQ(h.view.charge, "2000円");
    // A second update with the same value must not set the label again, so the count stays at 1.
    h.form.charge.UpdateChargeDisplay();
    EXPECT_EQ(h.view.chargeSets, 1);
    h.form.ConnectElapsedMs = 11000;
    h.form.charge.UpdateChargeDisplay();
    EXPECT_EQ(h.view.charge, "2010円");
    EXPECT_EQ(h.view.chargeSets, 2);
}

TEST(Charge, FixedFeeWarningOnceTheIncludedMinutesAreReached) {
    struct Case {
        int overSignal, fixMinutes;
        std::int32_t monthSeconds;
        bool shown;
    };
    // The warning starts at exactly 600:00, although ComputeCharge still gives only the fixed fee
    // there.
    const Case cases[] = {
        {1, 600, 600 * 60 - 1, false}, // 599:59
        {1, 600, 600 * 60, true},      // 600:00, while the charge has no extra block yet
        {1, 600, 700 * 60, true},      {0, 600, 700 * 60, false}, // warning switched off
        {1, 0, 700 * 60, false},                                  // no included minutes: never
    };
    for (const Case& c : cases) {
        // Each case gets a fresh harness, so message boxes from an earlier case cannot count.
        MainFormHarness h;
        h.form.settings.OverSignalDisplay = c.overSignal;
        h.form.settings.FixTimeMinute = c.fixMinutes;
        h.form.MonthTotalSeconds = c.monthSeconds;
        h.form.charge.ShowFixedFeeWarning();
        if (c.shown) {
            EXPECT_EQ(h.view.messageBoxes,
                      std::vector<std::string>{"Tolgate 警告ﾒｯｾｰｼﾞ: 固定料金時間を越えました"});
        } else {
            EXPECT_TRUE(h.view.messageBoxes.empty()) << c.monthSeconds;
        }
    }
}

} // namespace
