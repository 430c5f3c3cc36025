#pragma once

// An in-process, scriptable dial-up service for scenario tests: no socket, no threads.
//
// It answers the seven operations as the real client does (record sizes, buffer sizes,
// counts, ERROR_INVALID_HANDLE for a forgotten handle) from state the test controls:
//
//   FakeRas ras;
//   ras.addEntry({.name = "Office", .areaCode = "03", .localNumber = "1234", .userName = "u"},
//                "secret");
//   HRASCONN other = ras.addConnection("Office", RASCS_Connected);   // another program's
//   ras.setState(other, RASCS_Disconnected);                        // silent change
//   ras.drop(other);                                                 // far end drops: 8193
//
//   ras.scriptNextDials(2, FakeRas::Busy());     // the next two dials end in 676
//   ... the logic calls RasDialA: a connection in state OpenPort is listed, nothing is sent
//   ras.advanceDial(h, 3);                        // walk three steps of its script
//   ras.runDial(h);                               // walk the rest of it
//   ras.deliverPendingNotifications();            // now the notifier runs, in order
//   ras.notify(h, RASCS_Connected, 0);            // or call the notifier directly
//
// Notifications are only ever delivered when the test says so, because the real client
// delivers them on a thread of its own and the receiver must cope with any timing.
//
// RasHangUpA unlists the connection at once; its handle is forgotten at once, after K
// further status queries, or never (setHangUpLinger), so a wait for ERROR_INVALID_HANDLE
// can be tested for each case. Hanging up a dial that has not finished queues the error 631
// for its notifier, as the real service sends it.

#include "connection/RasApi.h"
#include "connection/RasRecords.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tollgate::test {

class FakeRas final : public RasApi {
public:
    // What a dial does: its notifications in order. The connection takes each state as the
    // step is walked; an error step ends the dial in that state.
    struct DialScript {
        std::vector<DialStep> steps;
    };
    static DialScript Answer() { return {DialSteps(LineOutcome::Answer)}; }
    static DialScript Busy() { return {DialSteps(LineOutcome::Busy)}; }
    static DialScript NoAnswer() { return {DialSteps(LineOutcome::NoAnswer)}; }
    static DialScript NoDialTone() { return {DialSteps(LineOutcome::NoDialTone)}; }
    static DialScript RefusePassword() { return {DialSteps(LineOutcome::RefusePassword)}; }
    // States up to ConnectDevice, then `error` there.
    static DialScript FailWith(DWORD error) {
        DialScript s{DialSteps(LineOutcome::Busy)};
        s.steps.back().error = error;
        return s;
    }

    struct Notification {
        HRASCONN handle;
        RASCONNSTATE state;
        DWORD error;
        RasDialFunc1 notifier; // kept here: a hung-up connection may be forgotten before
    };

    struct Connection {
        HRASCONN handle = 0;
        std::string entryName;
        RASCONNSTATE state = RASCS_OpenPort;
        DWORD error = ERROR_SUCCESS;
        bool listed = true;    // false once hung up
        int lingerQueries = 0; // status queries left before a hung-up handle is forgotten
        bool dialling = false; // a dial of ours whose script has not finished
        std::deque<DialStep> script;
        RasDialFunc1 notifier;
    };

    // --- the phone book -------------------------------------------------------------
    void addEntry(RasEntryInfo entry, std::string storedPassword = {}) {
        passwords_[entry.name] = std::move(storedPassword);
        entries_.push_back(std::move(entry));
    }
    void clearEntries() {
        entries_.clear();
        passwords_.clear();
    }

    // --- connections made "by another program" ------------------------------------
    HRASCONN addConnection(const std::string& entry, RASCONNSTATE state = RASCS_Connected) {
        Connection c;
        c.handle = nextHandle_++;
        c.entryName = entry;
        c.state = state;
        conns_.push_back(std::move(c));
        return conns_.back().handle;
    }
    // Changes a connection's state without any notification.
    void setState(HRASCONN h, RASCONNSTATE state, DWORD error = ERROR_SUCCESS) {
        if (Connection* c = find(h)) {
            c->state = state;
            c->error = error;
        }
    }
    // The far end drops the line: the connection stays listed in RASCS_Disconnected until
    // it is hung up. A dialler's notifier gets (8193, 0), or, when the dial had not finished,
    // the state it had reached with error 629, as the real service sends them.
    void drop(HRASCONN h) {
        Connection* c = find(h);
        if (!c || !c->listed)
            return;
        if (c->notifier)
            pending_.push_back(
                c->dialling ? Notification{h, c->state, ERROR_REMOTE_DISCONNECTION, c->notifier}
                            : Notification{h, RASCS_Disconnected, ERROR_SUCCESS, c->notifier});
        c->error = c->dialling ? ERROR_REMOTE_DISCONNECTION : ERROR_SUCCESS;
        c->state = RASCS_Disconnected;
        c->script.clear();
        c->dialling = false;
    }
    // Removes a connection at once, as if it had never been (no linger, no notification).
    void forget(HRASCONN h) {
        conns_.erase(std::remove_if(conns_.begin(), conns_.end(),
                                    [&](const Connection& c) { return c.handle == h; }),
                     conns_.end());
    }

    // --- dials ------------------------------------------------------------------------
    // The next `count` dials follow `script`; the others follow defaultScript().
    void scriptNextDials(int count, DialScript script) {
        for (int i = 0; i < count; ++i)
            scripts_.push_back(script);
    }
    void setDefaultScript(DialScript script) { defaultScript_ = std::move(script); }
    const DialScript& defaultScript() const { return defaultScript_; }
    // When set, RasDialA walks its whole script at once (the notifications still wait for
    // deliverPendingNotifications()).
    void setAutoRunDials(bool on) { autoRun_ = on; }
    // RasDialA returns this without dialling or writing a handle (0: dial normally).
    void setDialResult(DWORD result) { dialResult_ = result; }

    // Walks up to `count` steps of a dial's script: each sets the state (and error) and
    // queues one notification. Returns the number of steps walked.
    int advanceDial(HRASCONN h, int count = 1) {
        Connection* c = find(h);
        int walked = 0;
        while (c && c->listed && !c->script.empty() && walked < count) {
            DialStep s = c->script.front();
            c->script.pop_front();
            c->state = s.state;
            c->error = s.error;
            if (c->script.empty() || s.error != ERROR_SUCCESS) {
                c->script.clear();
                c->dialling = false;
            }
            if (c->notifier)
                pending_.push_back({h, s.state, s.error, c->notifier});
            ++walked;
        }
        return walked;
    }
    // Walks the rest of a dial's script.
    int runDial(HRASCONN h) { return advanceDial(h, 1 << 30); }
    // Walks the rest of every dial's script.
    void runAllDials() {
        for (auto& c : conns_)
            if (c.listed && !c.script.empty())
                runDial(c.handle);
    }

    // Calls the notifiers of all queued notifications, in order. Notifications queued by the
    // notifiers themselves are delivered too. Returns the number delivered.
    int deliverPendingNotifications() {
        int n = 0;
        while (!pending_.empty()) {
            Notification x = pending_.front();
            pending_.pop_front();
            x.notifier(x.handle, 0, x.state, x.error, 0);
            ++n;
        }
        return n;
    }
    const std::deque<Notification>& pendingNotifications() const { return pending_; }
    void discardPendingNotifications() { pending_.clear(); }

    // Calls a connection's notifier now, without changing its state.
    void notify(HRASCONN h, RASCONNSTATE state, DWORD error) {
        if (Connection* c = find(h); c && c->notifier) {
            RasDialFunc1 f = c->notifier;
            f(h, 0, state, error, 0);
        }
    }

    // --- hang-up ------------------------------------------------------------------------
    static constexpr int LingerForever = -1;
    // After RasHangUpA the handle answers this many more status queries (state
    // RASCS_Disconnected) before ERROR_INVALID_HANDLE; LingerForever keeps it known.
    void setHangUpLinger(int statusQueries) { linger_ = statusQueries; }

    // --- what the logic did -------------------------------------------------------------
    const std::vector<RASDIALPARAMSA>& dials() const { return dials_; }
    const std::vector<HRASCONN>& hangUps() const { return hangUps_; }
    int enumConnectionsCalls() const { return enumCalls_; }
    int statusCalls() const { return statusCalls_; }

    // Listed connections (not hung up), in list order.
    std::vector<Connection> connections() const {
        std::vector<Connection> out;
        for (const auto& c : conns_)
            if (c.listed)
                out.push_back(c);
        return out;
    }
    const Connection* connection(HRASCONN h) const {
        for (const auto& c : conns_)
            if (c.handle == h)
                return &c;
        return nullptr;
    }
    // The handle of the listed connection of an entry, or 0.
    HRASCONN handleOf(const std::string& entry) const {
        for (const auto& c : conns_)
            if (c.listed && SameEntryName(c.entryName, entry))
                return c.handle;
        return 0;
    }
    // The most recent dial's handle, or 0.
    HRASCONN lastDialHandle() const { return lastDial_; }

    // --- RasApi -----------------------------------------------------------------------
    DWORD RasEnumConnectionsA(RASCONNA* lprasconn, DWORD* lpcb, DWORD* lpcConnections) override {
        ++enumCalls_;
        std::vector<RasConnInfo> list;
        for (const auto& c : conns_)
            if (c.listed)
                list.push_back({c.handle, c.entryName, "modem", "Simulated Modem"});
        return FillConnections(list, lprasconn, lpcb, lpcConnections);
    }

    DWORD RasGetConnectStatusA(HRASCONN h, RASCONNSTATUSA* st) override {
        ++statusCalls_;
        if (!st)
            return ERROR_INVALID_PARAMETER;
        if (st->dwSize != sizeof(RASCONNSTATUSA))
            return ERROR_INVALID_SIZE;
        Connection* c = find(h);
        if (!c)
            return ERROR_INVALID_HANDLE;
        if (!c->listed) {
            if (c->lingerQueries == 0) {
                forget(h);
                return ERROR_INVALID_HANDLE;
            }
            if (c->lingerQueries > 0)
                --c->lingerQueries;
        }
        st->rasconnstate = c->state;
        st->dwError = c->error;
        CopyField(st->szDeviceType, "modem");
        CopyField(st->szDeviceName, "Simulated Modem");
        return ERROR_SUCCESS;
    }

    DWORD RasDialA(const RASDIALPARAMSA* p, RasDialFunc1 notifier, HRASCONN* lph) override {
        if (!p || !lph)
            return ERROR_INVALID_PARAMETER;
        if (p->dwSize != sizeof(RASDIALPARAMSA))
            return ERROR_INVALID_SIZE;
        dials_.push_back(*p);
        if (dialResult_ != ERROR_SUCCESS)
            return dialResult_;
        Connection c;
        c.handle = nextHandle_++;
        c.entryName = FieldText(p->szEntryName);
        c.state = RASCS_OpenPort;
        c.dialling = true;
        DialScript s = defaultScript_;
        if (!scripts_.empty()) {
            s = scripts_.front();
            scripts_.pop_front();
        }
        c.script.assign(s.steps.begin(), s.steps.end());
        c.notifier = std::move(notifier);
        conns_.push_back(std::move(c));
        *lph = lastDial_ = conns_.back().handle;
        if (autoRun_)
            runDial(*lph);
        return ERROR_SUCCESS;
    }

    DWORD RasGetEntryDialParamsA(RASDIALPARAMSA* p, int* lpfPassword) override {
        if (!p || !lpfPassword)
            return ERROR_INVALID_PARAMETER;
        if (p->dwSize != sizeof(RASDIALPARAMSA))
            return ERROR_INVALID_SIZE;
        const RasEntryInfo* e = findEntry(FieldText(p->szEntryName));
        if (!e)
            return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        const std::string& pw = passwords_[e->name];
        CopyField(p->szUserName, e->userName);
        CopyField(p->szPassword, pw);
        CopyField(p->szDomain, e->domain);
        CopyField(p->szCallbackNumber, "");
        *lpfPassword = pw.empty() ? 0 : 1;
        return ERROR_SUCCESS;
    }

    DWORD RasGetEntryPropertiesA(const char* entry, RASENTRYA* rec, DWORD* lpSize) override {
        const RasEntryInfo* e = findEntry(entry ? entry : "");
        if (!e)
            return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        return FillEntryProperties(*e, rec, lpSize);
    }

    DWORD RasHangUpA(HRASCONN h) override {
        hangUps_.push_back(h);
        Connection* c = find(h);
        if (!c)
            return ERROR_INVALID_HANDLE;
        if (c->listed) {
            if (c->dialling && c->notifier)
                pending_.push_back({h, c->state, ERROR_USER_DISCONNECTION, c->notifier});
            c->listed = false;
            c->dialling = false;
            c->script.clear();
            c->state = RASCS_Disconnected;
            c->error = ERROR_SUCCESS;
            c->lingerQueries = linger_;
        }
        if (c->lingerQueries == 0)
            forget(h);
        return ERROR_SUCCESS;
    }

    DWORD RasEnumEntriesA(RASENTRYNAMEA* buf, DWORD* lpcb, DWORD* lpcEntries) override {
        std::vector<std::string> names;
        for (const auto& e : entries_)
            names.push_back(e.name);
        return FillEntryNames(names, buf, lpcb, lpcEntries);
    }

private:
    Connection* find(HRASCONN h) {
        for (auto& c : conns_)
            if (c.handle == h)
                return &c;
        return nullptr;
    }
    const RasEntryInfo* findEntry(const std::string& name) const {
        for (const auto& e : entries_)
            if (SameEntryName(e.name, name))
                return &e;
        return nullptr;
    }

    std::vector<RasEntryInfo> entries_;
    std::map<std::string, std::string> passwords_;
    std::vector<Connection> conns_;
    std::deque<DialScript> scripts_;
    DialScript defaultScript_ = Answer();
    std::deque<Notification> pending_;
    std::vector<RASDIALPARAMSA> dials_;
    std::vector<HRASCONN> hangUps_;
    HRASCONN nextHandle_ = 0x1001;
    HRASCONN lastDial_ = 0;
    int linger_ = 0;
    bool autoRun_ = false;
    DWORD dialResult_ = ERROR_SUCCESS;
    int enumCalls_ = 0;
    int statusCalls_ = 0;
};

} // namespace tollgate::test
