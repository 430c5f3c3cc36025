// The real program on a real X display (run under xvfb-run) with a window manager: a
// second start hands over to the first and ends with status 1.
#include "platform/Cp932.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tollgate;
using namespace tollgate::test;

namespace {

QString RunCommand(const QStringList& command, int timeoutMs = 15000) {
    QProcess p;
    p.start(command.first(), command.mid(1));
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Visible top-level windows of a process, as the window manager sees them.
QStringList VisibleWindows(qint64 pid) {
    const QString out = RunCommand({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                    QString::number(pid), "--name", "^Tollgate$"});
    return out.isEmpty() ? QStringList() : out.split('\n');
}

template <typename Pred> bool WaitFor(Pred pred, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (pred())
            return true;
        QThread::msleep(100);
    }
    return pred();
}

struct FileState {
    std::string bytes;
    timespec mtime{};
    bool operator==(const FileState& o) const {
        return bytes == o.bytes && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};
FileState StateOf(const std::string& path) {
    FileState s{ReadBytes(path), {}};
    struct stat st {};
    stat(path.c_str(), &st);
    s.mtime = st.st_mtim;
    return s;
}

} // namespace

// A copy of the program in a folder of its own (where it keeps its files), its own runtime
// directory, and a window manager on the display that xvfb-run gives the test.
class RealProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run under xvfb-run";
        const QString prog = QString::fromStdString(dir.file("prog"));
        const QString run = QString::fromStdString(dir.file("run"));
        QDir().mkpath(prog);
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        exe = prog + "/tollgate";
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("TOLLGATE_BIN_DIR") + "/tollgate", exe));
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", run);
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
        env.insert("QT_QPA_PLATFORM", "xcb");

        ASSERT_NE(wm, nullptr);
        // A window mapped while the window manager is still taking over can stay unmapped.
        ASSERT_TRUE(WaitFor([] {
            return RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
        }));
    }
    // One window manager for all the tests: a second one started while the first is still
    // going away would find the screen taken and quit.
    static void SetUpTestSuite() {
        wm = new QProcess;
        wm->start("openbox", {"--replace"});
        wm->waitForStarted();
    }
    static void TearDownTestSuite() {
        wm->terminate();
        wm->waitForFinished(5000);
        delete wm;
        wm = nullptr;
    }
    void Start(QProcess& p) {
        p.setProcessEnvironment(env);
        p.start(exe, {});
        ASSERT_TRUE(p.waitForStarted());
    }
    // Closes the window as a user does (Alt+F4 through the window manager).
    static void CloseWindow(const QString& window) {
        RunCommand({"xdotool", "windowactivate", "--sync", window});
        RunCommand({"xdotool", "key", "alt+F4"});
    }
    std::string File(const char* name) const { return dir.file(std::string("prog/") + name); }

    TempDir dir;
    QString exe;
    QProcessEnvironment env;
    static inline QProcess* wm = nullptr;
};

TEST_F(RealProgram, ASecondStartRaisesTheFirstAndEndsWithStatusOne) {
    const std::string ini = File("Tollgate.Ini");
    const std::string entry = File("Office.ini");
    WriteBytes(ini, Utf8ToCp932("; 手で書いた行\r\n[Property]\r\nRasEntryName=Office\r\n"));
    WriteBytes(entry, "[Property]\r\nRasEntryName=Office\r\n");
    const FileState iniBefore = StateOf(ini), entryBefore = StateOf(entry);

    QProcess first;
    Start(first);
    ASSERT_TRUE(WaitFor([&] { return VisibleWindows(first.processId()).size() == 1; }));
    const QString window = VisibleWindows(first.processId()).first();

    RunCommand({"xdotool", "windowminimize", window});
    ASSERT_TRUE(WaitFor([&] { return VisibleWindows(first.processId()).isEmpty(); }));

    QProcess second;
    Start(second);
    const qint64 secondPid = second.processId();
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(VisibleWindows(secondPid).isEmpty());

    // The first instance brought its window back; the files are as they were.
    EXPECT_TRUE(WaitFor([&] { return VisibleWindows(first.processId()).size() == 1; }));
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(StateOf(ini) == iniBefore);
    EXPECT_TRUE(StateOf(entry) == entryBefore);

    // Closing the first ends it with status 0 and saves its position, keeping the lines.
    CloseWindow(window);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
    const std::string after = Cp932ToUtf8(ReadBytes(ini));
    EXPECT_TRUE(after.starts_with("; 手で書いた行\r\n[Property]\r\nRasEntryName=Office\r\n"))
        << after;
    EXPECT_NE(after.find("[WINDOW]\r\nMainTop="), std::string::npos) << after;

    // The next start is the only one again, and opens where the last one closed.
    QProcess third;
    Start(third);
    ASSERT_TRUE(WaitFor([&] { return VisibleWindows(third.processId()).size() == 1; }));
    CloseWindow(VisibleWindows(third.processId()).first());
    ASSERT_TRUE(third.waitForFinished(10000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(Cp932ToUtf8(ReadBytes(ini)), after);
}

TEST_F(RealProgram, ADirectoryInPlaceOfTheSettingsFileNeverStopsTheProgram) {
    ASSERT_EQ(mkdir(File("Tollgate.Ini").c_str(), 0755), 0);
    QProcess p;
    Start(p);
    ASSERT_TRUE(WaitFor([&] { return VisibleWindows(p.processId()).size() == 1; }));
    CloseWindow(VisibleWindows(p.processId()).first());
    ASSERT_TRUE(p.waitForFinished(10000)); // the failed save of the position blocks nothing
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("Tollgate.Ini に書き込めません"));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
