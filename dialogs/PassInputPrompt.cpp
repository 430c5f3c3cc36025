/*
 * Asks for one password by running a fresh PassInputForm modally and copying its buffer into the
 * caller's; the form, and with it the wiped buffer, is destroyed on return.
 */
#include "dialogs/PassInputPrompt.h"

#include "connection/Dialer.h"
#include "dialogs/PassInputForm.h"

#include <cstring>

namespace tollgate {

std::size_t PassInputPrompt::AskPassword(const std::string& userName, char* out,
                                         std::size_t capacity) {
    // With no room even for the terminating NUL, no form is shown.
    if (capacity == 0) {
        return 0;
    }
    PassInputForm form(mainWindow_);
    form.SetConnectId(QString::fromStdString(userName));
    form.exec();
    CopyTextField(out, capacity, form.EnteredPassword());
    return std::strlen(out);
}

} // namespace tollgate
