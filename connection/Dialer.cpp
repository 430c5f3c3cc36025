#include "connection/Dialer.h"

#include "app/RasMainForm.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace tollgate {

namespace {

// Wipes a record that held a password, in a way the compiler may not drop.
template <typename T> void Wipe(T& record) {
    explicit_bzero(&record, sizeof record);
}

// Makes sure a text field the service filled in ends inside its record.
template <std::size_t N> void Terminate(char (&field)[N]) {
    field[N - 1] = '\0';
}

} // namespace

bool CopyTextField(char* field, std::size_t capacity, std::string_view text) {
    if (capacity == 0) {
        return text.empty();
    }
    std::size_t n = text.size();
    const bool fits = n < capacity;
    if (!fits) {
        n = capacity - 1;
        // Step back over continuation bytes so that no character is cut in half.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
    return fits;
}

RasDialFunc1 Dialer::MakeNotifier() {
    // The service may call this on a thread of its own: nothing is touched here, the
    // notification is carried over to the GUI thread first.
    GuiThread* gui = f.sv.gui;
    return [this, gui](HRASCONN, unsigned, RASCONNSTATE state, DWORD error, DWORD) {
        if (gui != nullptr) {
            gui->RunOnGuiThread([this, state, error] { DialEvent(state, error); });
        } else {
            DialEvent(state, error);
        }
    };
}

void Dialer::DialEntry(int isRedial) {
    if (prompting_) {
        return; // a dial is already waiting for its password
    }
    const Settings& s = f.settings;
    RASDIALPARAMSA params{};
    params.dwSize = sizeof(RASDIALPARAMSA);
    CopyTextField(params.szEntryName, sizeof params.szEntryName, s.RasEntryName);
    params.szPhoneNumber[0] = '\0'; // the service dials the number stored in the entry

    int hasPassword = 0;
    f.sv.ras.RasGetEntryDialParamsA(&params, &hasPassword);
    Terminate(params.szUserName);
    Terminate(params.szPassword);
    Terminate(params.szDomain);
    Terminate(params.szCallbackNumber);
    Terminate(params.szPhoneNumber);

    if (isRedial == 0 && s.ConnectPass == 1) {
        char typed[PWLEN + 1] = {};
        std::size_t length = 0;
        if (f.sv.passwordPrompt != nullptr) {
            prompting_ = true;
            length = f.sv.passwordPrompt->AskPassword(params.szUserName, typed, sizeof typed);
            prompting_ = false;
        }
        if (length == 0 || typed[0] == '\0') {
            Wipe(typed);
            Wipe(params);
            return;
        }
        typed[PWLEN] = '\0';
        CopyTextField(params.szPassword, sizeof params.szPassword, typed);
        Wipe(typed);
    }

    if (!(s.ReDial == 1 && isRedial == 1)) {
        f.RedialCount = 0;
    }

    int kind = StatusDialStarted;
    if (s.ReDial == 1 && isRedial == 1 && f.RedialCount != 0) {
        RASENTRYA entry{};
        entry.dwSize = sizeof(RASENTRYA);
        DWORD entrySize = sizeof(RASENTRYA);
        f.sv.ras.RasGetEntryPropertiesA(params.szEntryName, &entry, &entrySize);
        Terminate(entry.szAreaCode);
        Terminate(entry.szLocalPhoneNumber);
        if (f.RedialCount > 9) {
            f.RedialCount = 1;
        }
        const std::string number = std::string(s.DialSpec == 0 ? "T" : "P") + entry.szAreaCode +
                                   entry.szLocalPhoneNumber + std::to_string(f.RedialCount);
        // A number that does not fit would dial a cut-off number: dial the entry's own.
        if (!CopyTextField(params.szPhoneNumber, sizeof params.szPhoneNumber, number)) {
            params.szPhoneNumber[0] = '\0';
        }
        kind = StatusRedialing;
    }

    f.dialStatus.ShowDialStatus(kind);
    f.RasConnHandle = 0;
    f.sv.ras.RasDialA(&params, MakeNotifier(), &f.RasConnHandle);
    Wipe(params);
    f.ConnectedEntry = s.RasEntryName;
    f.dialStatus.ShowDialStatus(kind);
}

void Dialer::DialEvent(RASCONNSTATE state, DWORD error) {
    const Settings& s = f.settings;
    if (error != 0) {
        if (error == ERROR_USER_DISCONNECTION) {
            if (s.ReDial == 0) {
                f.RedialCount = 0;
            }
        } else if (error == ERROR_LINE_BUSY) {
            // A busy report for a dial that was already hung up is not counted.
            if (s.ReDial == 1 && f.RasConnHandle != 0) {
                ++f.RedialCount;
            }
        }
        f.sv.poster.PostAppMessage(WM_APP_HANGUP, 0, 0);
        f.sv.view.SetStatusTexts("", "エラー発生");
        return;
    }
    switch (state) {
    case RASCS_Authenticate:
        f.sv.view.SetStatusTexts("- 認証開始 -", f.ConnectedEntry);
        f.RedialCount = 0;
        break;
    case RASCS_Connected:
        f.sv.view.SetStatusTexts("- 接続完了 -", f.ConnectedEntry);
        f.RedialCount = 0;
        break;
    case RASCS_Disconnected:
        f.sv.view.SetStatusTexts("接続できます～～", "");
        f.sv.view.SetOnLineButtonHint("(" + s.RasEntryName + ")に接続開始");
        break;
    default:
        break;
    }
}

void Dialer::OnLineButtonClick() {
    DialEntry(0);
}

void Dialer::OffLineButtonClick() {
    f.RedialCount = 0;
    f.sv.poster.PostAppMessage(WM_APP_HANGUP, 0, 0);
}

} // namespace tollgate
