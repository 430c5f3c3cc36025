// The forced cut's countdown on the real main window (offscreen platform).
#include "app/AppWindow.h"
#include "app/MainWindow.h"
#include "connection/ForcedDisconnection.h"

#include "support/MainFormHarness.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tollgate;
using namespace tollgate::test;

namespace {

// The window is shown and handed to the AppWindow before the countdown starts, so this test checks
// that a visible window is put on top while the button is up. It also checks that the button's
// click takes the window off the top again while leaving it visible.
TEST(CountdownButton, ComesUpInFrontAfterTheSoundAndItsClickCancelsTheCut) {
    TempDir dir;
    FakeClock clock;
    EmptyRas ras;
    AppWindow appWindow;
    QtMessagePoster poster(appWindow);
    QtEventPump pump;
    FakeSound sound(clock);
    MainWindow window(WindowServices{clock, ras, poster, pump, &sound}, dir.path());
    window.FormCreate();
    appWindow.SetForm(&window.form());
    window.show();
    RasMainForm& f = window.form();
    f.settings.FixFrontDisplay_15 = 1;
    f.settings.WavFilePath = "/sounds/warn.wav";
    auto* stop = window.findChild<QPushButton*>("OffLineStop");
    ASSERT_NE(stop, nullptr);

    // The countdown is called twice, a second apart, and the caption follows the seconds left. The
    // sound is expected only on the first call, so plays holds the one path after both calls.
    f.forcedCut.ShowCutCountdown(14);
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(stop->text(), "切断前-14秒 :(解除)");
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    f.forcedCut.ShowCutCountdown(13);
    EXPECT_EQ(stop->text(), "切断前-13秒 :(解除)");
    EXPECT_EQ(sound.plays, std::vector<std::string>{"/sounds/warn.wav"}); // once

    // The click is expected to hide the button, clear the stays-on-top flag and set both the
    // interval cut and the time cut to CutCancelled.
    stop->click();
    EXPECT_FALSE(stop->isVisible());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(f.IntervalCutState, CutCancelled);
    EXPECT_EQ(f.TimeCutState, CutCancelled);
}

// With no show() and no SetForm, the window is never visible. The countdown is expected to put up
// the button and play the sound without showing the window or keeping it on top.
TEST(CountdownButton, AHiddenWindowStaysHiddenAndOutOfTheWay) {
    TempDir dir;
    FakeClock clock;
    EmptyRas ras;
    AppWindow appWindow;
    QtMessagePoster poster(appWindow);
    QtEventPump pump;
    FakeSound sound(clock);
    MainWindow window(WindowServices{clock, ras, poster, pump, &sound}, dir.path());
    window.FormCreate();
    RasMainForm& f = window.form();
    f.settings.FixFrontDisplay_15 = 1;

    f.forcedCut.ShowCutCountdown(14);
    f.forcedCut.ShowCutCountdown(13);
    // The button is up on the hidden window, the sound played once, nothing came forward.
    EXPECT_TRUE(window.IsCountdownButtonVisible());
    EXPECT_EQ(sound.plays.size(), 1u);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

} // namespace

// The QApplication has to exist before any widget is built, so it is made ahead of InitGoogleTest
// and lives until RUN_ALL_TESTS returns.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
