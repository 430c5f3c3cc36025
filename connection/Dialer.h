#pragma once

#include "connection/RasApi.h"

#include <cstddef>
#include <string_view>

namespace tollgate {

class RasMainForm;

// Copies text into a fixed NUL-terminated field of `capacity` bytes. Text that does not
// fit is cut at a UTF-8 character boundary; returns false then.
bool CopyTextField(char* field, std::size_t capacity, std::string_view text);

// Starts a dial of the configured entry, follows its notifications for the status texts
// and the redial counter, and redials a busy line. Whether a connection exists is left to
// the connection monitor, which polls on its own.
class Dialer {
public:
    explicit Dialer(RasMainForm& form) : f(form) {}

    // isRedial 0: a dial the user asked for; 1: an automatic redial from the offline tick.
    void DialEntry(int isRedial);
    // One dial notification; runs on the GUI thread.
    void DialEvent(RASCONNSTATE state, DWORD error);

    void OnLineButtonClick();
    void OffLineButtonClick();

    // True while the password prompt of a dial is open.
    bool IsPrompting() const { return prompting_; }

private:
    RasDialFunc1 MakeNotifier();

    RasMainForm& f;
    bool prompting_ = false;
};

} // namespace tollgate
