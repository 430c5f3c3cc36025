// The password prompt on its own: its controls, Enter, Escape, OK, and what it hands back.

#include "dialogs/PassInputForm.h"
#include "dialogs/PassInputPrompt.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace tollgate {
namespace {

QLineEdit* Edit(QWidget& form) {
    return form.findChild<QLineEdit*>("PassInputEdit");
}
QPushButton* Ok(QWidget& form) {
    return form.findChild<QPushButton*>("OKButton");
}

// Exact sizes and positions are checked, so any change to the form's layout shows up here.
TEST(PassInputForm, ShowsTheUserNameAndAMaskedEdit) {
    PassInputForm form(nullptr);
    form.SetConnectId("taro");
    form.show();
    EXPECT_EQ(form.windowTitle(), "Tollgate DialUp Network Passward Input");
    EXPECT_EQ(form.findChild<QLabel*>("Label1")->text(),
              "ダイヤルアップネットワークのパスワードを入力して下さい");
    EXPECT_EQ(form.findChild<QLabel*>("Label2")->text(), "接続ID");
    EXPECT_EQ(form.findChild<QLabel*>("ConnectIdLabel")->text(), "taro");
    ASSERT_NE(Edit(form), nullptr);
    EXPECT_EQ(Edit(form)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Ok(form)->text(), "OK");
    EXPECT_EQ(form.size(), QSize(317, 100));
    EXPECT_EQ(Edit(form)->geometry(), QRect(8, 48, 289, 20));
    EXPECT_EQ(Ok(form)->geometry(), QRect(224, 72, 75, 25));
}

// Each case fills a fresh form with "pa ss", whose blank shows that spaces are kept, then ends it
// one way. Enter and OK keep the text as the answer, and the three ways of backing out leave
// EnteredPassword empty.
TEST(PassInputForm, EnterAndOkAcceptEscapeAndCloseBackOut) {
    enum class How { Enter, Ok, EscapeInEdit, EscapeOnButton, CloseWindow };
    const struct {
        How how;
        const char* expected;
    } cases[] = {
        {How::Enter, "pa ss"},     {How::Ok, "pa ss"},     {How::EscapeInEdit, ""},
        {How::EscapeOnButton, ""}, {How::CloseWindow, ""},
    };
    for (const auto& c : cases) {
        PassInputForm form(nullptr);
        form.show();
        QTest::keyClicks(Edit(form), "pa ss");
        switch (c.how) {
        case How::Enter:
            QTest::keyClick(Edit(form), Qt::Key_Return);
            break;
        case How::Ok:
            QTest::mouseClick(Ok(form), Qt::LeftButton);
            break;
        case How::EscapeInEdit:
            QTest::keyClick(Edit(form), Qt::Key_Escape);
            break;
        case How::EscapeOnButton:
            QTest::keyClick(Ok(form), Qt::Key_Escape);
            break;
        case How::CloseWindow:
            form.close();
            break;
        }
        EXPECT_FALSE(form.isVisible()) << static_cast<int>(c.how);
        EXPECT_STREQ(form.EnteredPassword(), c.expected) << static_cast<int>(c.how);
        EXPECT_TRUE(Edit(form)->text().isEmpty()); // the edit keeps no copy
    }
}

// Showing the form again clears both the edit and the answer from the earlier round, so an old
// password is not handed back a second time.
TEST(PassInputForm, ASecondShowStartsEmpty) {
    PassInputForm form(nullptr);
    form.show();
    QTest::keyClicks(Edit(form), "first");
    QTest::keyClick(Edit(form), Qt::Key_Return);
    ASSERT_STREQ(form.EnteredPassword(), "first");
    form.show();
    EXPECT_TRUE(Edit(form)->text().isEmpty());
    EXPECT_STREQ(form.EnteredPassword(), "");
}

// The prompt as the dialer uses it: modal, over the main window, answered by the user.
TEST(PassInputPrompt, HandsBackTheTypedPasswordOrNothing) {
    QWidget mainWindow;
    mainWindow.setGeometry(400, 300, 202, 171);
    mainWindow.show();
    PassInputPrompt prompt(&mainWindow);

    // A non-ASCII password and an empty one are tried. The empty one shows that Return with
    // nothing typed still answers, with a length of 0.
    for (const std::string typed : {"秘密pw", ""}) {
        QRect placed;
        QTimer answer;
        // AskPassword runs a modal loop and does not return until the dialog is answered. This
        // timer fires every 10 ms inside that loop and acts once the modal dialog is visible.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (form == nullptr || !form->isVisible()) {
                return; // not up yet
            }
            answer.stop();
            // The geometry is read before Return is pressed, because the dialog hides as soon as
            // it is answered.
            placed = form->frameGeometry();
            Edit(*form)->insert(QString::fromStdString(typed)); // as an input method would
            QTest::keyClick(Edit(*form), Qt::Key_Return);
        });
        answer.start(10);
        char out[257];
        // The result is compared with the UTF-8 byte count. For "秘密pw" that is 3 + 3 + 2 = 8, and
        // out must hold those same bytes with a terminating NUL.
        const std::size_t n = prompt.AskPassword("hanako", out, sizeof out);
        EXPECT_EQ(n, typed.size());
        EXPECT_EQ(std::string(out), typed);
        // Its bottom-right corner sits on the main window's.
        EXPECT_EQ(placed.bottomRight(), mainWindow.frameGeometry().bottomRight());
    }
}

} // namespace
} // namespace tollgate

int main(int argc, char** argv) {
    // QApplication rather than QCoreApplication, because these tests create widgets.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
