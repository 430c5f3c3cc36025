// The real program and the real dial-up service on a real X display (run under xvfb-run)
// with a window manager: a connection that rasdial makes is taken up by the window and
// dropped again with "切断(&Z)".
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <optional>

#include <gtest/gtest.h>

using namespace tollgate::test;

namespace {

struct Output {
    int exitCode = -1;
    QString text;
};

Output RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                  int timeoutMs = 10000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

template <typename Pred> bool WaitFor(Pred pred, int timeoutMs = 15000) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (pred())
            return true;
        QThread::msleep(100);
    }
    return pred();
}

// Whether a button of the main window shows its picture in colour (enabled) or grey
// (disabled), read from a picture of the window's client area. The buttons are stacked
// 65 x 57 at the left: connect, disconnect, settings.
enum Button { ConnectButton = 0, DisconnectButton = 1 };
struct Commands {
    bool connectOn = false, disconnectOn = false;
};

int ColouredPixels(const QImage& image, Button button) {
    int n = 0;
    for (int y = button * 57; y < (button + 1) * 57 && y < image.height(); ++y) {
        for (int x = 0; x < 65 && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.hsvSaturation() > 120 && c.value() > 80)
                ++n;
        }
    }
    return n;
}

std::optional<Commands> ReadCommands(const QString& window, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start("import", {"-window", window, "png:-"});
    if (!p.waitForFinished(5000))
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(p.readAllStandardOutput(), "PNG"))
        return std::nullopt;
    return Commands{ColouredPixels(image, ConnectButton) > 30,
                    ColouredPixels(image, DisconnectButton) > 30};
}

} // namespace

TEST(SupervisionEndToEnd, AnotherProgramsConnectionIsDroppedFromTheWindow) {
    ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run under xvfb-run";
    const QString bin = qEnvironmentVariable("TOLLGATE_BIN_DIR");
    TempDir dir;
    const auto path = [&](const char* name) { return QString::fromStdString(dir.file(name)); };
    QDir().mkpath(path("prog"));
    QDir().mkpath(path("run"));
    QDir().mkpath(path("config/rasd"));
    QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A copy of the program keeps its files beside itself.
    const QString exe = path("prog") + "/tollgate";
    ASSERT_TRUE(QFile::copy(bin + "/tollgate", exe));
    WriteBytes(dir.file("prog/Tollgate.Ini"), "[Property]\r\nRasEntryName=Office\r\n");
    // Short stages, so that a dial takes a fraction of a second.
    WriteBytes(dir.file("config/rasd/phonebook.ini"),
               "[Office]\r\nPhoneNumber=1111\r\nAreaCode=03\r\nStageMs=10\r\nRingMs=50\r\n"
               "[Provider]\r\nPhoneNumber=2222\r\nAreaCode=06\r\nStageMs=10\r\nRingMs=50\r\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", path("run"));
    env.insert("XDG_CONFIG_HOME", path("config"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("PATH", bin + ":" + env.value("PATH"));

    QProcess wm;
    wm.start("openbox", {});
    ASSERT_TRUE(wm.waitForStarted());
    ASSERT_TRUE(WaitFor([&] {
        return RunProgram("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, env)
            .text.contains("window id");
    }));

    QProcess rasd;
    rasd.setProcessEnvironment(env);
    rasd.start(bin + "/rasd", {"--hangup-linger-ms", "20"});
    ASSERT_TRUE(rasd.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return RunProgram(bin + "/rasdial", {}, env).exitCode == 0; }));

    QProcess tollgate;
    tollgate.setProcessEnvironment(env);
    tollgate.start(exe, {});
    ASSERT_TRUE(tollgate.waitForStarted());
    QString window;
    ASSERT_TRUE(WaitFor([&] {
        window = RunProgram("xdotool",
                            {"search", "--onlyvisible", "--pid",
                             QString::number(tollgate.processId()), "--name", "^Tollgate"},
                            env)
                     .text.section('\n', 0, 0)
                     .trimmed();
        return !window.isEmpty();
    }));
    std::optional<Commands> commands;
    ASSERT_TRUE(WaitFor([&] {
        commands = ReadCommands(window, env);
        return commands && commands->connectOn && !commands->disconnectOn;
    })) << "offline: connect enabled, disconnect disabled";

    // Another program dials; the window takes the connection up.
    const Output dialled = RunProgram(bin + "/rasdial", {"Provider"}, env);
    ASSERT_EQ(dialled.exitCode, 0) << dialled.text.toStdString();
    ASSERT_TRUE(WaitFor([&] {
        commands = ReadCommands(window, env);
        return commands && !commands->connectOn && commands->disconnectOn;
    })) << "online: connect disabled, disconnect enabled";

    // "切断(&Z)" drops it; rasdial lists nothing and the window is offline again.
    RunProgram("xdotool", {"mousemove", "--window", window, "33", "85", "click", "1"}, env);
    EXPECT_TRUE(WaitFor(
        [&] { return RunProgram(bin + "/rasdial", {}, env).text.contains("No connections"); }));
    EXPECT_TRUE(WaitFor([&] {
        commands = ReadCommands(window, env);
        return commands && commands->connectOn && !commands->disconnectOn;
    })) << "offline again";

    // No connection is left, so closing asks nothing and ends the program.
    RunProgram("xdotool", {"windowactivate", "--sync", window}, env);
    RunProgram("xdotool", {"key", "alt+F4"}, env);
    EXPECT_TRUE(tollgate.waitForFinished(10000));
    EXPECT_EQ(tollgate.exitCode(), 0);

    rasd.terminate();
    rasd.waitForFinished(3000);
    wm.terminate();
    wm.waitForFinished(3000);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
