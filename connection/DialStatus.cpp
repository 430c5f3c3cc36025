/*
 * Turns a status kind into the main view's two status lines: dial started, detected and redialing
 * pair a fixed caption with ConnectedEntry, ready shows the configured entry and also rewrites the
 * online button's hint, and no-entry uses two fixed texts.
 */
#include "connection/DialStatus.h"

#include "app/RasMainForm.h"

namespace tollgate {

void DialStatus::ShowDialStatus(int kind) {
    MainView& view = f.sv.view;
    switch (kind) {
    case StatusDialStarted:
        view.SetStatusTexts("- DialUp開始 -", f.ConnectedEntry);
        break;
    case StatusReady:
        view.SetStatusTexts("接続できます～～", f.settings.RasEntryName);
        view.SetOnLineButtonHint("(" + f.settings.RasEntryName + ")に接続開始");
        break;
    case StatusDetected:
        view.SetStatusTexts("- DialUp検知 -", f.ConnectedEntry);
        break;
    case StatusNoEntry:
        view.SetStatusTexts("- DialUp先未指定 -", "接続できません");
        break;
    case StatusRedialing:
        view.SetStatusTexts("- ﾘﾀﾞｲﾔﾙ中 -", f.ConnectedEntry);
        break;
    default:
        break;
    }
}

} // namespace tollgate
