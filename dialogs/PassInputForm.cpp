/*
 * Runs the password prompt: the constructor routes key presses of the edit and the OK button
 * through eventFilter, and showing the form places it and wipes both the edit and the stored
 * password. Enter in the edit and the OK button both lead to AcceptText, which copies the edit's
 * UTF-8 text into the fixed buffer, wipes every temporary copy and closes. Escape on either widget
 * closes without touching the buffer, so it stays as FormShow left it, empty. Hiding clears the
 * edit again, and the destructor also zeroes the buffer.
 */
#include "dialogs/PassInputForm.h"

#include "connection/Dialer.h"
#include "ui_PassInput.h"

#include <QApplication>
#include <QKeyEvent>

#include <strings.h>

namespace tollgate {

PassInputForm::PassInputForm(QWidget* mainWindow)
    : QDialog(mainWindow), ui(std::make_unique<Ui::PassInputForm>()), mainWindow_(mainWindow) {
    ui->setupUi(this);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The style property takes the mask character as a code point number rather than as a
    // character.
    ui->PassInputEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // Filtering on both widgets lets Enter and Escape be handled before the edit or the button
    // reacts to them.
    ui->PassInputEdit->installEventFilter(this);
    ui->OKButton->installEventFilter(this);
    connect(ui->OKButton, &QPushButton::clicked, this, &PassInputForm::OKButtonClick);
}

PassInputForm::~PassInputForm() {
    ClearEdit();
    ClearEntered();
}

void PassInputForm::SetConnectId(const QString& userName) {
    ui->ConnectIdLabel->setText(userName);
}

void PassInputForm::ClearEdit() {
    // setText, unlike clear(), also drops the edit's undo history of what was typed.
    ui->PassInputEdit->setText(QString());
}

void PassInputForm::ClearEntered() {
    // explicit_bzero is not removed as a dead store the way a plain memset before destruction can
    // be.
    explicit_bzero(enteredPassword_, sizeof enteredPassword_);
}

void PassInputForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void PassInputForm::hideEvent(QHideEvent* event) {
    // However the prompt went away, the edit keeps nothing typed.
    ClearEdit();
    QDialog::hideEvent(event);
}

void PassInputForm::FormShow() {
    if (mainWindow_ != nullptr) {
        const QRect main = mainWindow_->frameGeometry();
        // Aligns the prompt's bottom-right frame corner with the main window's; e.g. a main frame
        // at (100,50) sized 800x600 and a 300x120 prompt put the prompt at (600,530).
        move(main.left() + main.width() - frameGeometry().width(),
             main.top() + main.height() - frameGeometry().height());
    }
    setWindowIcon(QApplication::windowIcon());
    ClearEdit();
    // Clearing the buffer on every show means a prompt dismissed with Escape reports an empty
    // password, not one accepted earlier.
    ClearEntered();
}

void PassInputForm::AcceptText() {
    QString text = ui->PassInputEdit->text();
    QByteArray utf8 = text.toUtf8();
    CopyTextField(enteredPassword_, sizeof enteredPassword_,
                  std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    // The UTF-8 bytes and the QString are overwritten before they go out of scope so the typed
    // text is not left in freed memory.
    explicit_bzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    text.fill(QChar(u'\0'));
    ClearEdit();
    close();
}

void PassInputForm::OKButtonClick() {
    AcceptText();
}

bool PassInputForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == ui->PassInputEdit) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                AcceptText();
                // Returning true consumes the key, so the dialog's own Enter and Escape handling
                // does not also run.
                return true;
            }
            if (key == Qt::Key_Escape) {
                close();
                return true;
            }
        } else if (watched == ui->OKButton && key == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tollgate
