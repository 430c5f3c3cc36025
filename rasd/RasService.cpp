/*
 * Simulates dial-up connections without any socket. dial() looks the entry and number up in the
 * phone book, picks the line's outcome, builds the list of dial steps and schedules the first one
 * at once; runDue() then walks due steps, timed far-end drops and the forgetting of hung-up
 * handles, while hangUp() and dropLine() end connections early. Each step is sent to the sink for
 * the dialling client, and endNotifications() releases that client once its dial has ended. A
 * connection leaves conns_ only when the Forget scheduled by hangUp() comes due, and busySoFar_
 * carries busy counts from one dial to the next.
 */
#include "rasd/RasService.h"

#include <algorithm>
#include <cstdio>

namespace tollgate::rasd {

namespace {

// ASCII-only lowercasing, so busy counts are kept per line name without regard to case ("Work" and
// "WORK" share one count); other bytes are left as they are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

const char* OutcomeName(LineOutcome o) {
    switch (o) {
    case LineOutcome::Answer:
        return "answer";
    case LineOutcome::Busy:
        return "busy";
    case LineOutcome::NoAnswer:
        return "no answer";
    case LineOutcome::NoDialTone:
        return "no dial tone";
    case LineOutcome::RefusePassword:
        return "refuse password";
    }
    return "?";
}

// Pads to at least eight hex digits, e.g. 0x1001 gives "0x00001001".
std::string Hex(HRASCONN h) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", h);
    return b;
}

} // namespace

RasService::RasService(PhoneBook& book, NotificationSink& sink, Log log, ServiceOptions options)
    : book_(book), sink_(sink), log_(std::move(log)), opt_(options) {}

// Called before every phone-book lookup so that edits to the file are seen; the warnings are
// logged whether or not the refresh succeeded.
void RasService::refreshBook() {
    const bool ok = book_.refresh();
    for (const auto& w : book_.warnings())
        log_("phone book: " + w);
    if (!ok)
        log_("phone book: keeping the entries read before");
}

// Linear search; the pointer is only good until conns_ next grows or has an element erased.
RasService::Conn* RasService::find(HRASCONN h) {
    for (auto& c : conns_)
        if (c.handle == h)
            return &c;
    return nullptr;
}
const RasService::Conn* RasService::find(HRASCONN h) const {
    for (const auto& c : conns_)
        if (c.handle == h)
            return &c;
    return nullptr;
}

// Hung-up connections stay in conns_ until forgotten but are no longer listed, so they drop out of
// this list while status() still answers for them.
std::vector<RasConnInfo> RasService::enumConnections() const {
    std::vector<RasConnInfo> out;
    for (const auto& c : conns_)
        if (c.listed)
            out.push_back({c.handle, c.entry, c.deviceType, c.deviceName, c.state, c.error});
    return out;
}

// Answers for any connection still in conns_, including a hung-up one during its linger, which
// then reports RASCS_Disconnected.
DWORD RasService::status(HRASCONN h, Reply& out) const {
    const Conn* c = find(h);
    if (!c)
        return ERROR_INVALID_HANDLE;
    out.state = c->state;
    out.error = c->error;
    out.deviceType = c->deviceType;
    out.deviceName = c->deviceName;
    return ERROR_SUCCESS;
}

DWORD RasService::dial(const Request& r, int client, Millis now, HRASCONN& handle) {
    // Checked before the phone book is read or a handle is taken, so a refused dial changes
    // nothing.
    if (conns_.size() >= kMaxConnections)
        return ERROR_PORT_NOT_AVAILABLE;
    refreshBook();

    // The number dialled decides which line answers; with no number, the entry's own.
    const PhoneBookEntry* line = nullptr;
    const PhoneBookEntry* named = book_.find(r.entry);
    if (!r.phoneNumber.empty())
        line = book_.findByNumber(r.phoneNumber);
    else
        line = named;

    Conn c;
    // Skips 0 and any handle still in use, so a wrapped-around counter never hands out a live
    // handle.
    do {
        c.handle = nextHandle_++;
    } while (c.handle == 0 || find(c.handle));
    c.entry = r.entry;
    c.deviceType = named ? named->info.deviceType : "modem";
    c.deviceName = named ? named->info.deviceName : "Simulated Modem";
    c.client = client;

    std::string how;
    // Neither a number nor a known entry: the dial fails at once in RASCS_OpenPort.
    if (r.phoneNumber.empty() && !named) {
        c.steps = {{RASCS_OpenPort, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY}};
        how = "no such entry";
    } else if (!line) {
        if (named)
            c.line = named->line; // the entry's timing, but nobody answers that number
        // No timed drop here, whether the timings came from the named entry or are the defaults.
        c.line.dropAfterSeconds = 0;
        c.steps = DialSteps(LineOutcome::NoAnswer);
        how = "no line has that number: no answer";
    } else {
        c.line = line->line;
        LineOutcome o = c.line.outcome;
        // With busyCalls = 2, the first two dials find the line busy (the count goes to 1, then
        // 2); the third resets it to 0 and gets the line's own outcome, and the fourth is busy
        // again.
        int& busy = busySoFar_[Lower(line->info.name)];
        if (busy < c.line.busyCalls) {
            o = LineOutcome::Busy;
            ++busy;
        } else {
            busy = 0; // the next series of calls finds the line busy again
            // The password is only checked when the line would answer and is not busy.
            if (o == LineOutcome::Answer && line->hasPassword && r.password != line->password)
                o = LineOutcome::RefusePassword;
        }
        c.steps = DialSteps(o);
        how = "line of \"" + line->info.name + "\": " + OutcomeName(o);
    }
    // Due now, so the first notification goes out on the next runDue().
    c.due = now;
    c.dueKind = Conn::Due::Step;
    handle = c.handle;
    log_("dial \"" + r.entry + "\"" +
         (r.phoneNumber.empty() ? std::string() : " number " + r.phoneNumber) + " as " +
         Hex(c.handle) + " (" + how + ")");
    conns_.push_back(std::move(c));
    return ERROR_SUCCESS;
}

DWORD RasService::entryDialParams(const std::string& entry, Reply& out) {
    refreshBook();
    const PhoneBookEntry* e = book_.find(entry);
    if (!e)
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    out.entry = e->info;
    out.password = e->password;
    out.hasPassword = e->hasPassword;
    return ERROR_SUCCESS;
}

DWORD RasService::entryProperties(const std::string& entry, Reply& out) {
    refreshBook();
    const PhoneBookEntry* e = book_.find(entry);
    if (!e)
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    out.entry = e->info;
    return ERROR_SUCCESS;
}

std::vector<std::string> RasService::entryNames() {
    refreshBook();
    std::vector<std::string> out;
    for (const auto& e : book_.entries())
        out.push_back(e.info.name);
    return out;
}

// Clearing client makes later steps send nothing and keeps release() from being called twice for
// one dial.
void RasService::endNotifications(Conn& c) {
    if (c.client >= 0)
        sink_.release(c.client);
    c.client = -1;
}

DWORD RasService::hangUp(HRASCONN h, Millis now) {
    Conn* c = find(h);
    if (!c)
        return ERROR_INVALID_HANDLE;
    // A second hang-up of the same handle neither notifies again nor restarts the linger.
    if (!c->listed)
        return ERROR_SUCCESS; // already going
    log_("hang up " + Hex(h) + " \"" + c->entry + "\"");
    // A dial still in progress gets one last notification in its current state with
    // ERROR_USER_DISCONNECTION.
    if (c->dialling && c->client >= 0)
        sink_.notify(c->client, h, c->state, ERROR_USER_DISCONNECTION);
    endNotifications(*c);
    c->listed = false;
    c->dialling = false;
    c->state = RASCS_Disconnected;
    c->error = ERROR_SUCCESS;
    // During the linger, status() still answers for the handle; runDue() removes it once Forget is
    // due.
    c->due = now + opt_.hangUpLingerMs;
    c->dueKind = Conn::Due::Forget;
    return ERROR_SUCCESS;
}

DWORD RasService::dropLine(const std::string& entry) {
    bool any = false;
    for (auto& c : conns_) {
        // Connections already disconnected, for example by an earlier drop, are not dropped twice.
        if (!c.listed || !SameEntryName(c.entry, entry) || c.state == RASCS_Disconnected)
            continue;
        any = true;
        log_("far end drops " + Hex(c.handle) + " \"" + c.entry + "\"");
        if (c.dialling) {
            // The far end hung up before the connection was made: the dial fails.
            if (c.client >= 0)
                sink_.notify(c.client, c.handle, c.state, ERROR_REMOTE_DISCONNECTION);
            c.error = ERROR_REMOTE_DISCONNECTION;
        } else {
            c.error = ERROR_SUCCESS;
            if (c.client >= 0)
                sink_.notify(c.client, c.handle, RASCS_Disconnected, ERROR_SUCCESS);
        }
        // The connection stays listed, as Disconnected and with nothing scheduled, until the
        // client hangs it up.
        c.state = RASCS_Disconnected;
        c.dialling = false;
        c.due = -1;
        c.dueKind = Conn::Due::None;
        endNotifications(c);
    }
    // ERROR_NO_CONNECTION when no listed connection of that entry was still up.
    return any ? ERROR_SUCCESS : ERROR_NO_CONNECTION;
}

// No release() here, because the client is already gone; the dials themselves go on.
void RasService::clientGone(int client) {
    for (auto& c : conns_)
        if (c.client == client)
            c.client = -1;
}

// Requires c.next < c.steps.size(); the Due::Step schedule is only set while steps remain.
void RasService::step(Conn& c, Millis now) {
    const DialStep s = c.steps[c.next++];
    c.state = s.state;
    c.error = s.error;
    if (c.client >= 0)
        sink_.notify(c.client, c.handle, s.state, s.error);
    // An error step ends the dial in that state; the connection stays listed until it is hung up.
    if (s.error != ERROR_SUCCESS) {
        log_(Hex(c.handle) + " \"" + c.entry + "\" failed in " + StateName(s.state) + ": error " +
             std::to_string(s.error) + " (" + ErrorText(s.error) + ")");
        c.dialling = false;
        c.due = -1;
        c.dueKind = Conn::Due::None;
        endNotifications(c);
        return;
    }
    if (c.next >= c.steps.size()) {
        log_(Hex(c.handle) + " \"" + c.entry + "\" connected");
        c.dialling = false;
        if (c.line.dropAfterSeconds > 0) {
            // For example, dropAfterSeconds = 2.5 drops the connection 2500 ms after it connects.
            c.due = now + static_cast<Millis>(c.line.dropAfterSeconds * 1000.0);
            c.dueKind = Conn::Due::Drop;
        } else {
            c.due = -1;
            c.dueKind = Conn::Due::None;
        }
        return;
    }
    // Leaving RASCS_ConnectDevice waits ringMs for the far end to answer, unless the next step is
    // the no-dial-tone failure, which follows after stageMs like any other stage.
    const bool ringing =
        s.state == RASCS_ConnectDevice && c.steps[c.next].error != ERROR_NO_DIALTONE;
    c.due = now + (ringing ? c.line.ringMs : c.line.stageMs);
}

void RasService::runDue(Millis now) {
    // Steps may be due for several connections; each handled step may schedule the next.
    for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 0; i < conns_.size(); ++i) {
            Conn& c = conns_[i];
            if (c.dueKind == Conn::Due::None || c.due > now)
                continue;
            switch (c.dueKind) {
            case Conn::Due::Step:
                step(c, c.due);
                again = true;
                break;
            case Conn::Due::Drop: {
                // A connected connection dropped by its timer stays listed, as Disconnected, until
                // it is hung up.
                c.dueKind = Conn::Due::None;
                // Only this connection drops, not others of the same entry.
                log_("far end drops " + Hex(c.handle) + " \"" + c.entry + "\" (timer)");
                c.state = RASCS_Disconnected;
                c.error = ERROR_SUCCESS;
                if (c.client >= 0)
                    sink_.notify(c.client, c.handle, RASCS_Disconnected, ERROR_SUCCESS);
                endNotifications(c);
                break;
            }
            case Conn::Due::Forget:
                log_("forgot " + Hex(c.handle));
                conns_.erase(conns_.begin() + static_cast<std::ptrdiff_t>(i));
                // i is unsigned, so at 0 this wraps around and the loop's ++i brings it back to 0;
                // the erased element is never touched again.
                --i;
                break;
            case Conn::Due::None:
                break;
            }
        }
    }
}

// nullopt when nothing is scheduled, so the server can wait without a timeout.
std::optional<Millis> RasService::nextDue() const {
    std::optional<Millis> best;
    for (const auto& c : conns_)
        if (c.dueKind != Conn::Due::None && (!best || c.due < *best))
            best = c.due;
    return best;
}

} // namespace tollgate::rasd
