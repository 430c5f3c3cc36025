// The connection monitor ticked through whole connections: taking up a connection made by
// another program, the call and connection times, the end of a connection, and hang-up.

#include "support/FakeRas.h"
#include "SupervisionRig.h"

#include <gtest/gtest.h>

namespace tollgate::test {
namespace {

TEST(ConnectionMonitor, AnotherProgramsConnectionIsSupervisedAndDroppedFromTheWindow) {
    SupervisionRig rig;
    rig.Tick();
    EXPECT_TRUE(rig.Offline());

    const HRASCONN h = rig.ras.addConnection("Provider", RASCS_OpenPort);
    rig.Tick();
    ASSERT_TRUE(rig.Online());
    EXPECT_FALSE(rig.view.connectOn);
    EXPECT_TRUE(rig.view.disconnectOn);
    EXPECT_FALSE(rig.view.settingsOn);
    EXPECT_EQ(rig.view.status1, "- DialUp検知 -");
    EXPECT_EQ(rig.view.status2, "Provider");
    EXPECT_EQ(rig.form.ConnectedEntry, "Provider");

    // The device connected state itself starts nothing; the call time starts beyond it.
    rig.ras.setState(h, RASCS_DeviceConnected);
    rig.Ticks(3);
    EXPECT_EQ(rig.form.TelCounting, 0);
    rig.ras.setState(h, RASCS_AllDevicesConnected);
    rig.Tick();
    EXPECT_EQ(rig.form.TelCounting, 1);
    EXPECT_EQ(rig.form.ConnectCounting, 0);

    // The connection time only starts beyond authentication, so the call time leads it.
    rig.ras.setState(h, RASCS_Authenticate);
    rig.Ticks(5); // 4.0 s
    EXPECT_EQ(rig.form.ConnectCounting, 0);
    EXPECT_EQ(rig.view.telTime, "00:00:04");
    rig.ras.setState(h, RASCS_Connected);
    rig.Tick();
    EXPECT_EQ(rig.form.ConnectCounting, 1);
    rig.Ticks(75); // 60 s
    EXPECT_EQ(rig.view.connectTime, "00:01:00");
    EXPECT_EQ(rig.view.telTime, "00:01:04"); // 4.8 s more

    // "切断(&Z)": a posted hang-up drops the line; the next tick goes offline.
    rig.form.dialer.OffLineButtonClick();
    rig.DrainEvents();
    EXPECT_EQ(rig.ras.connections().size(), 0u);
    EXPECT_EQ(rig.view.status1, "接続できます～～");
    EXPECT_EQ(rig.view.status2, "Office"); // the configured entry, not the dropped one
    EXPECT_TRUE(rig.Online());
    rig.Tick();
    EXPECT_TRUE(rig.Offline());
    EXPECT_TRUE(rig.view.connectOn);
    EXPECT_FALSE(rig.view.disconnectOn);
    EXPECT_TRUE(rig.view.settingsOn);
    EXPECT_EQ(rig.form.ConnectedEntry, "");
    EXPECT_EQ(rig.form.TelCounting, 0);
    EXPECT_EQ(rig.form.ConnectCounting, 0);
}

TEST(ConnectionMonitor, AnotherProgramsConnectionRunsWithItsEntrysSettingsUntilItEnds) {
    SupervisionRig rig;
    WriteBytes(rig.dir.file("Provider.ini"),
               "[Property]\nRasEntryName=Elsewhere\n[OHTER]\nReDial=1\nDialSpec=1\n");
    rig.ras.addConnection("Provider", RASCS_Connected);
    rig.Tick();
    ASSERT_TRUE(rig.Online());
    EXPECT_EQ(rig.form.settings.ReDial, 1);
    EXPECT_EQ(rig.form.settings.DialSpec, 1);
    EXPECT_EQ(rig.form.settings.RasEntryName, "Office"); // an entry file never changes it

    rig.ras.forget(rig.ras.handleOf("Provider"));
    rig.Tick();
    EXPECT_TRUE(rig.Offline());
    EXPECT_EQ(rig.form.settings.ReDial, 0);
    EXPECT_EQ(rig.form.settings.DialSpec, 0);
}

TEST(ConnectionMonitor, OwnConnectionKeepsTheSettingsAlreadyLoaded) {
    SupervisionRig rig;
    rig.ras.addEntry(Entry("Office"));
    WriteBytes(rig.dir.file("Office.ini"), "[OHTER]\nDialSpec=1\n");
    rig.form.dialer.OnLineButtonClick();
    rig.Tick();
    ASSERT_TRUE(rig.Online());
    EXPECT_EQ(rig.form.settings.DialSpec, 0);
    EXPECT_EQ(rig.view.status1, "- DialUp開始 -");
}

TEST(ConnectionMonitor, ExactlyOneTimerRunsThroughConnectionsComingAndGoing) {
    SupervisionRig rig;
    for (int round = 0; round < 3; ++round) {
        const HRASCONN h = rig.ras.addConnection("Provider", RASCS_Connected);
        for (int i = 0; i < 4; ++i) {
            rig.Tick();
            EXPECT_NE(rig.view.onTimer, rig.view.offTimer);
        }
        rig.ras.forget(h);
        for (int i = 0; i < 3; ++i) {
            rig.Tick();
            EXPECT_NE(rig.view.onTimer, rig.view.offTimer);
        }
        EXPECT_TRUE(rig.Offline());
    }
}

TEST(ConnectionMonitor, AChangeOfTheWatchedEntryEndsTheSessionButACaseChangeDoesNot) {
    SupervisionRig rig;
    const HRASCONN first = rig.ras.addConnection("Provider", RASCS_Connected);
    rig.Ticks(4);
    ASSERT_TRUE(rig.Online());

    // The same entry listed with other letter case is the same connection.
    rig.ras.forget(first);
    const HRASCONN same = rig.ras.addConnection("PROVIDER", RASCS_Connected);
    rig.Ticks(2);
    EXPECT_TRUE(rig.Online());
    EXPECT_EQ(rig.form.ConnectCounting, 1);

    // Another entry: the session ends, and the next offline tick takes the new one up.
    rig.ras.forget(same);
    rig.ras.addConnection("Other", RASCS_Connected);
    rig.Tick();
    EXPECT_TRUE(rig.Offline());
    EXPECT_EQ(rig.form.ConnectedEntry, "");
    rig.Tick();
    EXPECT_TRUE(rig.Online());
    EXPECT_EQ(rig.form.ConnectedEntry, "Other");
    EXPECT_EQ(rig.form.RememberedEntryName, "Other");
}

TEST(ConnectionMonitor, WithSeveralConnectionsTheLastListedIsFollowed) {
    SupervisionRig rig;
    for (int i = 0; i < 34; ++i) { // more than the first enumeration buffer holds
        rig.ras.addConnection("Line" + std::to_string(i), RASCS_Connected);
    }
    rig.Tick();
    EXPECT_TRUE(rig.Online());
    EXPECT_EQ(rig.form.ConnectedEntry, "Line33");
}

TEST(ConnectionMonitor, DisconnectedStateWhileConnectedRequestsAHangUpWithoutRedial) {
    SupervisionRig rig;
    rig.UseMainSettings("[OHTER]\nReDial=1\n");
    const HRASCONN h = rig.ras.addConnection("Provider", RASCS_Connected);
    rig.Ticks(3);
    ASSERT_EQ(rig.form.ConnectCounting, 1);

    rig.form.RedialCount = 4;
    rig.ras.setState(h, RASCS_Disconnected);
    rig.form.monitor.OffCheckTimerTimer();
    EXPECT_EQ(rig.form.RedialCount, 0);
    ASSERT_EQ(rig.posted.size(), 1u);
    EXPECT_EQ(rig.posted.front(), WM_APP_HANGUP);

    rig.DrainEvents();
    rig.Ticks(3);
    EXPECT_TRUE(rig.Offline());
    EXPECT_TRUE(rig.ras.dials().empty()); // no redial followed
}

TEST(ConnectionMonitor, TimesComeFromTheTickCountOnly) {
    SupervisionRig rig;
    rig.clock.setTick(0xFFFFFFFFu - 3000); // the tick count wraps during the call
    rig.ras.addConnection("Provider", RASCS_Connected);
    rig.Ticks(3);
    ASSERT_EQ(rig.form.ConnectCounting, 1);

    rig.clock.setNow(rig.clock.now() - 1.0 / 24); // the user sets the clock back an hour
    rig.Ticks(100);                               // 80 s across the wrap
    EXPECT_LT(rig.clock.tickCount(), 100000u);
    EXPECT_EQ(rig.view.connectTime, "00:01:20");
    EXPECT_EQ(rig.view.telTime, "00:01:20");
}

TEST(ConnectionMonitor, MonthTotalCountsTheRunningConnectionAndIsWrittenOnlyWhenItChanges) {
    SupervisionRig rig;
    rig.form.MonthTotalSeconds = 7200;
    rig.form.ConnectElapsedMs = 90500;
    rig.form.counters.UpdateMonthTotalDisplay();
    EXPECT_EQ(rig.view.monthTotal, "02:01:30");
    const int writes = rig.view.monthTotalWrites;
    rig.form.counters.UpdateMonthTotalDisplay();
    EXPECT_EQ(rig.view.monthTotalWrites, writes);

    // Its minutes are kept in 16 bits: 65536 minutes and more wrap.
    rig.form.MonthTotalSeconds = 65536 * 60 + 5;
    rig.form.ConnectElapsedMs = 0;
    rig.form.counters.UpdateMonthTotalDisplay();
    EXPECT_EQ(rig.view.monthTotal, "00:00:05");
}

TEST(HangUp, DropsOwnAndOtherConnectionsAndEndsAsReady) {
    SupervisionRig rig;
    rig.ras.addEntry(Entry("Office"));
    rig.ras.addConnection("Provider", RASCS_Connected);
    rig.form.dialer.OnLineButtonClick();
    rig.ras.runAllDials();
    rig.DrainEvents();
    rig.Ticks(4);
    ASSERT_TRUE(rig.Online());
    ASSERT_EQ(rig.ras.connections().size(), 2u);

    // Asked twice in quick succession: the same end state as once.
    rig.form.dialer.OffLineButtonClick();
    rig.form.dialer.OffLineButtonClick();
    rig.DrainEvents();
    EXPECT_EQ(rig.hangUpsRun, 2);
    EXPECT_TRUE(rig.ras.connections().empty());
    EXPECT_EQ(rig.form.RasConnHandle, 0u);
    EXPECT_EQ(rig.view.status1, "接続できます～～");
    rig.Tick();
    EXPECT_TRUE(rig.Offline());
}

TEST(HangUp, ClosingTheWindowAsksWhetherToDropALineStillUp) {
    for (const bool yes : {true, false}) {
        SupervisionRig rig;
        rig.Tick();
        EXPECT_TRUE(rig.form.FormClose()); // no connection: no question
        EXPECT_TRUE(rig.view.questions.empty());

        rig.ras.addConnection("Provider", RASCS_Connected);
        rig.view.answerYes = yes;
        EXPECT_TRUE(rig.form.FormClose());
        EXPECT_EQ(rig.view.questions,
                  std::vector<std::string>{"Tollgate - まだ接続されています: 切断しますか？"});
        EXPECT_EQ(rig.ras.connections().empty(), yes);
    }
}

TEST(HangUp, WaitPumpsEventsAndGivesUpOnAHandleTheServiceNeverForgets) {
    SupervisionRig rig;
    rig.ras.setHangUpLinger(FakeRas::LingerForever);
    const HRASCONN h = rig.ras.addConnection("Provider", RASCS_Connected);
    rig.Ticks(3);
    ASSERT_TRUE(rig.Online());

    const std::uint32_t start = rig.clock.tickCount();
    rig.form.hangUp.HangUp();
    const std::uint32_t waited = rig.clock.tickCount() - start;
    EXPECT_GE(waited, LineHangUp::WaitLimitMs);
    EXPECT_LT(waited, LineHangUp::WaitLimitMs + 100);
    EXPECT_NE(rig.ras.connection(h), nullptr); // still known to the service
    // The timers went on during the wait: the online tick saw the line gone and ended
    // the session before the hang-up finished.
    EXPECT_TRUE(rig.Offline());
    EXPECT_EQ(rig.view.status1, "接続できます～～");
}

TEST(HangUp, WaitEndsAsSoonAsTheServiceForgetsTheHandle) {
    SupervisionRig rig;
    rig.ras.setHangUpLinger(3);
    const HRASCONN h = rig.ras.addConnection("Provider", RASCS_Connected);
    rig.Tick();
    const std::uint32_t start = rig.clock.tickCount();
    rig.form.hangUp.HangUp();
    EXPECT_EQ(rig.ras.connection(h), nullptr);
    EXPECT_EQ(rig.clock.tickCount() - start, 3 * rig.pumpStepMs); // three pumps, no more
}

} // namespace
} // namespace tollgate::test
