// The main window bound to the logic, on the offscreen platform.
#include "app/AppWindow.h"
#include "app/MainWindow.h"
#include "platform/Cp932.h"

#include "support/MainFormHarness.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tollgate;
using namespace tollgate::test;

namespace {

// Members are constructed in declaration order, not initialiser order. The poster needs appWindow,
// and the window needs clock, ras, poster and pump, so all of these are declared above it. No
// sound service is passed.
struct Window {
    explicit Window(const std::string& dir)
        : poster(appWindow), window(WindowServices{clock, ras, poster, pump, nullptr}, dir) {
        // FormCreate runs here, so every test starts from the window as it stands after startup
        // has read the directory. SetForm then ties the AppWindow to this form.
        window.FormCreate();
        appWindow.SetForm(&window.form());
    }
    // Looks up a child by object name. A missing child fails the test without stopping it, reports
    // the name, and still returns null to the caller.
    template <typename T> T* Child(const char* name) {
        T* w = window.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Text(const char* label) { return Child<QLabel>(label)->text(); }

    FakeClock clock;
    EmptyRas ras;
    AppWindow appWindow;
    QtMessagePoster poster;
    QtEventPump pump;
    MainWindow window;
};

} // namespace

// An empty directory has no Tollgate.Ini, so no entry is named. Only the settings button is
// enabled, and the window opens at (1,1) with size 202×171.
TEST(MainWindow, FirstStartWithoutSettingsFile) {
    TempDir dir;
    Window w(dir.path());
    w.window.show();

    EXPECT_EQ(w.Text("RasStatusLabel1"), "- DialUp先未指定 -");
    EXPECT_EQ(w.Text("RasStatusLabel2"), "接続できません");
    EXPECT_FALSE(w.Child<QToolButton>("OnLineButton")->isEnabled());
    EXPECT_FALSE(w.Child<QToolButton>("OffLineButton")->isEnabled());
    EXPECT_TRUE(w.Child<QToolButton>("SetButton")->isEnabled());
    EXPECT_EQ(w.window.pos(), QPoint(1, 1));
    EXPECT_EQ(w.window.size(), QSize(202, 171));
    EXPECT_EQ(w.window.windowTitle(), "Tollgate");

    // The layout the form resource describes.
    struct Button {
        const char* name;
        const char* caption;
        const char* tip;
    };
    for (const Button& b : {Button{"OnLineButton", "接続(&L)", "接続開始"},
                            Button{"OffLineButton", "切断(&Z)", "回線切断"},
                            Button{"SetButton", "設定(&C)...", "オプション設定"}}) {
        QToolButton* button = w.Child<QToolButton>(b.name);
        EXPECT_EQ(button->size(), QSize(65, 57)) << b.name;
        EXPECT_EQ(button->text(), b.caption);
        EXPECT_EQ(button->toolTip(), b.tip);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_FALSE(button->icon().isNull()) << b.name;
        EXPECT_TRUE(button->autoRaise());
    }
    for (const char* value : {"OnLineTime", "TelTimeLabel", "OnLineTimeSum"})
        EXPECT_EQ(w.Text(value), "00:00:00") << value;
    EXPECT_EQ(w.Text("SumAmountLabel"), "0円");
    EXPECT_EQ(w.Child<QGroupBox>("GroupBox1")->title(), "( Status )");
    QPushButton* stop = w.Child<QPushButton>("OffLineStop");
    EXPECT_TRUE(stop->isHidden());
    EXPECT_EQ(stop->size(), QSize(121, 49));
    // While offline, the 900 ms on-check timer is running and the 800 ms off-check timer waits
    // stopped.
    EXPECT_TRUE(w.window.OnCheckTimer()->isActive());
    EXPECT_EQ(w.window.OnCheckTimer()->interval(), 900);
    EXPECT_FALSE(w.window.OffCheckTimer()->isActive());
    EXPECT_EQ(w.window.OffCheckTimer()->interval(), 800);
    EXPECT_EQ(w.window.PopupTrayMenu()->objectName(), "PopupTrayMenu");
    // This check passes if either the application or the window has an icon.
    EXPECT_FALSE(QApplication::windowIcon().isNull() && w.window.windowIcon().isNull());

    // Quitting from the tray menu closes the window and leaves only the window position.
    QAction* end = w.Child<QAction>("PopupEnd");
    EXPECT_EQ(end->text(), "Tollgate終了");
    // Quitting closes the window and writes the settings file. The expected bytes are only the
    // [WINDOW] section, with CRLF line ends, holding the start position (1,1).
    end->trigger();
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_EQ(ReadBytes(dir.file("Tollgate.Ini")), "[WINDOW]\r\nMainTop=1\r\nMainLeft=1\r\n");
}

TEST(MainWindow, AnEntryMakesTheProgramReadyToConnect) {
    TempDir dir;
    // The file is written in CP932. MainTop=40 and MainLeft=300 become pos() (300,40), because the
    // x coordinate comes from the left value.
    WriteBytes(dir.file("Tollgate.Ini"), Utf8ToCp932("[Property]\r\nRasEntryName=プロバイダ\r\n"
                                                     "[WINDOW]\r\nMainTop=40\r\nMainLeft=300\r\n"));
    Window w(dir.path());
    EXPECT_EQ(w.Text("RasStatusLabel1"), "接続できます～～");
    EXPECT_EQ(w.Text("RasStatusLabel2"), "プロバイダ");
    EXPECT_EQ(w.Child<QToolButton>("OnLineButton")->toolTip(), "(プロバイダ)に接続開始");
    EXPECT_TRUE(w.Child<QToolButton>("OnLineButton")->isEnabled());
    EXPECT_EQ(w.window.pos(), QPoint(300, 40));

    // This calls the window's own show/hide pair directly, with no forced cut. The button shows
    // exactly the text it is given.
    w.window.ShowCountdownButton("中止 15");
    EXPECT_TRUE(w.window.IsCountdownButtonVisible());
    EXPECT_EQ(w.Child<QPushButton>("OffLineStop")->text(), "中止 15");
    w.window.HideCountdownButton();
    EXPECT_FALSE(w.window.IsCountdownButtonVisible());
}

// The QApplication is built before the tests create any widget.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
