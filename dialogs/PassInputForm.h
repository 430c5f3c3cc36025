#pragma once

#include "connection/RasApi.h"

#include <QDialog>

#include <memory>

namespace Ui {
class PassInputForm;
}

namespace tollgate {

// The dial-up password prompt: the entry's user name and a masked edit. Enter or OK
// accepts the typed text; Escape or closing the window backs out. The accepted text lives
// only in EnteredPassword, which is wiped when the form goes.
class PassInputForm : public QDialog {
    Q_OBJECT
public:
    // mainWindow: the prompt's bottom-right corner goes onto that window's (may be null).
    explicit PassInputForm(QWidget* mainWindow);
    ~PassInputForm() override;

    void SetConnectId(const QString& userName);

    // The accepted password (UTF-8, NUL-terminated; empty when backed out).
    const char* EnteredPassword() const { return enteredPassword_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void OKButtonClick();
    void AcceptText();
    void ClearEdit();
    void ClearEntered();

    std::unique_ptr<Ui::PassInputForm> ui;
    QWidget* mainWindow_;
    char enteredPassword_[PWLEN + 1] = {};
};

} // namespace tollgate
