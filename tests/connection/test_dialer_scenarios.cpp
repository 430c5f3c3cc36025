// Dialing, its status texts, the redial cycle and the password prompt, ticked through with
// the fake dial-up service.

#include "support/FakeRas.h"
#include "SupervisionRig.h"

#include <gtest/gtest.h>

#include <string>

namespace tollgate::test {
namespace {

// The phone number text of one recorded dial. An empty result means the dial carried no number of
// its own.
std::string PhoneOf(const RASDIALPARAMSA& p) {
    return FieldText(p.szPhoneNumber);
}

// Every test starts with the entry Office, built with "03", "1234" and "taro", and "stored" as its
// password. The rig member is constructed before the constructor body, so addEntry runs on a ready
// rig.
class DialerTest : public ::testing::Test {
protected:
    DialerTest() { rig.ras.addEntry(Entry("Office", "03", "1234", "taro"), "stored"); }
    SupervisionRig rig;
};

TEST_F(DialerTest, OwnDialShowsItsProgressAndGoesOnline) {
    // The click dials at once: one dial is recorded and RasConnHandle is set before any tick.
    rig.form.dialer.OnLineButtonClick();
    EXPECT_EQ(rig.view.status1, "- DialUp開始 -");
    EXPECT_EQ(rig.view.status2, "Office");
    ASSERT_EQ(rig.ras.dials().size(), 1u);
    EXPECT_EQ(PhoneOf(rig.ras.dials()[0]), ""); // the entry's own number
    EXPECT_EQ(FieldText(rig.ras.dials()[0].szPassword), "stored");
    const HRASCONN h = rig.ras.lastDialHandle();
    EXPECT_EQ(rig.form.RasConnHandle, h);

    rig.Tick();
    ASSERT_TRUE(rig.Online());
    EXPECT_EQ(rig.view.status1, "- DialUp開始 -"); // own dial: not "detected"

    rig.ras.advanceDial(h, 6); // up to RASCS_Authenticate
    rig.DrainEvents();
    EXPECT_EQ(rig.view.status1, "- 認証開始 -");
    rig.ras.runDial(h);
    rig.DrainEvents();
    EXPECT_EQ(rig.view.status1, "- 接続完了 -");
    EXPECT_EQ(rig.view.status2, "Office");
    rig.Ticks(3);
    EXPECT_EQ(rig.form.ConnectCounting, 1);

    // The far end drops the line of our own connection: no redial follows.
    rig.UseMainSettings("[OHTER]\nReDial=1\n");
    rig.ras.drop(h);
    rig.DrainEvents();
    EXPECT_EQ(rig.view.status1, "接続できます～～");
    EXPECT_EQ(rig.view.hint, "(Office)に接続開始");
    rig.Ticks(4);
    EXPECT_TRUE(rig.Offline());
    EXPECT_EQ(rig.ras.dials().size(), 1u);
}

TEST_F(DialerTest, NotificationsChangeNothingUntilTheGuiThreadRunsThem) {
    // Notifications for the finished dial are only queued into guiTasks; the view keeps the start
    // text until DrainEvents runs them on this thread.
    rig.form.dialer.OnLineButtonClick();
    rig.ras.runDial(rig.ras.lastDialHandle());
    rig.ras.deliverPendingNotifications(); // as if on the service's thread
    EXPECT_EQ(rig.view.status1, "- DialUp開始 -");
    EXPECT_FALSE(rig.guiTasks.empty());
    rig.DrainEvents();
    EXPECT_EQ(rig.view.status1, "- 接続完了 -");
}

TEST_F(DialerTest, BusyLineRedialsWithTheDigitRunningOneToNineAndAgain) {
    rig.UseMainSettings("[OHTER]\nReDial=1\n");
    // Eleven busy dials, then the twelfth answers. With auto-run, every dial completes without
    // runDial calls.
    rig.ras.scriptNextDials(11, FakeRas::Busy());
    rig.ras.setAutoRunDials(true);
    rig.form.dialer.OnLineButtonClick();
    rig.DrainEvents();
    EXPECT_EQ(rig.form.RedialCount, 1);
    EXPECT_EQ(rig.view.status2, "Office"); // hang-up done: ready again

    ASSERT_TRUE(rig.TickUntil([&] { return rig.ras.dials().size() == 12; }, 200));
    std::vector<std::string> numbers;
    for (const auto& d : rig.ras.dials()) {
        numbers.push_back(PhoneOf(d));
    }
    // The first dial is the user's and carries no number. Redial count n then dials "T" + "03" +
    // "1234" + ((n-1) mod 9)+1: counts 1 to 9 give digits 1 to 9, and counts 10 and 11 give 1 and
    // 2 again.
    const std::vector<std::string> expected = {"",         "T0312341", "T0312342", "T0312343",
                                               "T0312344", "T0312345", "T0312346", "T0312347",
                                               "T0312348", "T0312349", "T0312341", "T0312342"};
    EXPECT_EQ(numbers, expected);
    // The twelfth dial answered: the series ends.
    rig.DrainEvents();
    EXPECT_EQ(rig.form.RedialCount, 0);
    rig.Ticks(3);
    EXPECT_TRUE(rig.Online());
}

TEST_F(DialerTest, BusyAfterTheWindowWentOnlineStillRedials) {
    rig.UseMainSettings("[OHTER]\nReDial=1\n");
    rig.ras.scriptNextDials(1, FakeRas::Busy());
    rig.form.dialer.OnLineButtonClick();
    rig.Tick();
    ASSERT_TRUE(rig.Online()); // the dial is listed while it runs
    rig.ras.runDial(rig.ras.lastDialHandle());
    rig.DrainEvents(); // busy: count 1, hang-up clears the handle
    rig.Tick();        // the line is gone: offline, the count kept
    EXPECT_TRUE(rig.Offline());
    EXPECT_EQ(rig.form.RedialCount, 1);
    // The redial comes from this later tick with the kept count 1, not from the busy report
    // itself.
    rig.Tick();
    ASSERT_EQ(rig.ras.dials().size(), 2u);
    EXPECT_EQ(PhoneOf(rig.ras.dials()[1]), "T0312341");
}

TEST_F(DialerTest, RedialUsesPulseDialingAndShowsRedialling) {
    rig.form.settings.ReDial = 1;
    rig.form.settings.DialSpec = 1;
    rig.form.RedialCount = 3;
    // With RedialCount preset to 3 and DialSpec 1, this dial is a redial: digit 3, with "P" in
    // place of "T".
    rig.form.dialer.DialEntry(1);
    EXPECT_EQ(PhoneOf(rig.ras.dials().back()), "P0312343");
    EXPECT_EQ(rig.view.status1, "- ﾘﾀﾞｲﾔﾙ中 -");
    EXPECT_EQ(rig.view.status2, "Office");
}

TEST_F(DialerTest, BusyWithoutRedialEndsInErrorThenReady) {
    rig.ras.scriptNextDials(1, FakeRas::Busy());
    rig.form.dialer.OnLineButtonClick();
    rig.ras.runDial(rig.ras.lastDialHandle());
    rig.ras.deliverPendingNotifications();
    // The busy report is the last queued task. Running it alone shows the error texts before the
    // queued hang-up restores the ready text.
    rig.guiTasks.back()(); // the busy report alone, before the hang-up it asks for
    rig.guiTasks.pop_back();
    EXPECT_EQ(rig.view.status1, "");
    EXPECT_EQ(rig.view.status2, "エラー発生");
    rig.DrainEvents();
    EXPECT_EQ(rig.view.status1, "接続できます～～");
    rig.Ticks(5);
    EXPECT_EQ(rig.ras.dials().size(), 1u);
    EXPECT_EQ(rig.form.RedialCount, 0);
}

TEST_F(DialerTest, BusyReportAfterTheHangUpClearedTheHandleIsNotCounted) {
    rig.form.settings.ReDial = 1;
    rig.ras.scriptNextDials(1, FakeRas::Busy());
    rig.form.dialer.OnLineButtonClick();
    rig.ras.runDial(rig.ras.lastDialHandle()); // the busy report is under way...
    // Order is the point: runDial only queues the busy report, and HangUp clears RasConnHandle
    // before DrainEvents runs it. The report then finds no handle and leaves RedialCount at 0.
    rig.form.hangUp.HangUp();                  // ...when a hang-up clears the handle
    rig.DrainEvents();
    EXPECT_EQ(rig.form.RedialCount, 0);
    rig.Ticks(5);
    EXPECT_EQ(rig.ras.dials().size(), 1u);
}

TEST_F(DialerTest, UserDialWhileARedialIsPendingStartsAfresh) {
    rig.form.settings.ReDial = 1;
    rig.form.RedialCount = 6;
    rig.form.dialer.OnLineButtonClick();
    // A user click discards the pending count of 6 and dials the entry's own number.
    EXPECT_EQ(rig.form.RedialCount, 0);
    EXPECT_EQ(PhoneOf(rig.ras.dials().back()), "");
    EXPECT_EQ(rig.view.status1, "- DialUp開始 -");
}

TEST_F(DialerTest, DisconnectDuringOwnDialStopsItWithoutRedial) {
    rig.UseMainSettings("[OHTER]\nReDial=1\n");
    rig.form.RedialCount = 2;
    // RedialCount 2 makes this a redial. advanceDial by three states lets the tick list the line
    // and go online before the user disconnects.
    rig.form.dialer.DialEntry(1);
    rig.ras.advanceDial(rig.ras.lastDialHandle(), 3);
    rig.Tick();
    ASSERT_TRUE(rig.Online());
    rig.form.dialer.OffLineButtonClick();
    rig.DrainEvents();
    rig.Ticks(5);
    EXPECT_TRUE(rig.Offline());
    // No second dial despite ReDial=1 and a pending count.
    EXPECT_EQ(rig.ras.dials().size(), 1u);
}

TEST_F(DialerTest, PasswordPromptAnswerIsUsedForThatDialOnly) {
    rig.form.settings.ConnectPass = 1;
    rig.prompt.answer = "typed-secret";
    rig.form.dialer.OnLineButtonClick();
    // The prompt is shown once, with the entry's user name, and the typed text replaces the stored
    // password in that dial only.
    ASSERT_EQ(rig.prompt.shownUserNames, std::vector<std::string>{"taro"});
    ASSERT_EQ(rig.ras.dials().size(), 1u);
    EXPECT_EQ(FieldText(rig.ras.dials()[0].szPassword), "typed-secret");

    // A redial never asks and uses the stored password.
    rig.form.settings.ReDial = 1;
    rig.form.RedialCount = 1;
    // Count 1 makes this a redial, which must not prompt, so shownUserNames stays at one.
    rig.form.dialer.DialEntry(1);
    EXPECT_EQ(rig.prompt.shownUserNames.size(), 1u);
    EXPECT_EQ(FieldText(rig.ras.dials()[1].szPassword), "stored");
}

TEST_F(DialerTest, EmptyPromptAnswerDialsNothingAndChangesNothing) {
    rig.form.settings.ConnectPass = 1;
    rig.form.settings.ReDial = 1;
    rig.form.RedialCount = 2;
    rig.prompt.answer = "";
    // An empty answer cancels: nothing is dialled, the ready text stays and the pending count of 2
    // is left as it was.
    rig.form.dialer.OnLineButtonClick();
    EXPECT_TRUE(rig.ras.dials().empty());
    EXPECT_EQ(rig.view.status1, "接続できます～～");
    EXPECT_EQ(rig.form.RedialCount, 2);
}

TEST_F(DialerTest, NoRedialWhileThePromptOfAUserDialIsOpen) {
    rig.form.settings.ConnectPass = 1;
    rig.form.settings.ReDial = 1;
    rig.form.RedialCount = 2;
    rig.prompt.answer = "pw";
    // Three ticks run while the prompt is open, with a redial pending at count 2. None of them may
    // start that redial, so only the user's dial, without a number, is recorded.
    rig.prompt.whileOpen = [&] { rig.Ticks(3); }; // the slow poll goes on meanwhile
    rig.form.dialer.OnLineButtonClick();
    ASSERT_EQ(rig.ras.dials().size(), 1u);
    EXPECT_EQ(PhoneOf(rig.ras.dials()[0]), "");
}

TEST_F(DialerTest, OverlongTextsNeverRunPastTheirFields) {
    rig.form.settings.RasEntryName = std::string(300, 'e');
    rig.form.settings.ConnectPass = 1;
    rig.prompt.answer = std::string(400, 'p');
    rig.form.dialer.OnLineButtonClick();
    ASSERT_EQ(rig.ras.dials().size(), 1u);
    // Both texts are cut to 256 characters, leaving the last byte of each field for the
    // terminator.
    EXPECT_EQ(FieldText(rig.ras.dials()[0].szEntryName).size(), 256u);
    EXPECT_EQ(FieldText(rig.ras.dials()[0].szPassword).size(), 256u);

    // A redial number too long for its field dials the entry's own number instead.
    rig.ras.addEntry(Entry("Long", "0123456789", std::string(120, '5')));
    rig.form.settings.RasEntryName = "Long";
    rig.form.settings.ReDial = 1;
    rig.form.RedialCount = 1;
    rig.form.dialer.DialEntry(1);
    EXPECT_EQ(PhoneOf(rig.ras.dials().back()), "");
}

// CopyTextField returns true when the text fits whole and false when it was cut. An 8-byte field
// holds 7 bytes plus the terminator. "ab接続" needs 8, so after "ab接" (5 bytes) the next 3-byte
// character would overrun, and the cut falls before it, never inside it.
TEST(TextField, CutsAtACharacterBoundary) {
    char field[8];
    EXPECT_TRUE(CopyTextField(field, sizeof field, "abc"));
    EXPECT_STREQ(field, "abc");
    EXPECT_FALSE(CopyTextField(field, sizeof field, "ab接続")); // 2 + 3 + 3 bytes
    EXPECT_STREQ(field, "ab接");
}

} // namespace
} // namespace tollgate::test
