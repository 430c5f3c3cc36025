#pragma once

#include "dialogs/PasswordPrompt.h"

class QWidget;

namespace tollgate {

// The password prompt of the running program: a new PassInputForm for each question,
// shown modally over the main window.
class PassInputPrompt final : public PasswordPrompt {
public:
    explicit PassInputPrompt(QWidget* mainWindow) : mainWindow_(mainWindow) {}

    std::size_t AskPassword(const std::string& userName, char* out, std::size_t capacity) override;

private:
    QWidget* mainWindow_;
};

} // namespace tollgate
