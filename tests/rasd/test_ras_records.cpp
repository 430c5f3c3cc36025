// The A-function buffer rules shared by the client and the fake, and the fake's own
// scripting that scenario tests rely on.
#include "support/FakeRas.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tollgate;
using tollgate::test::FakeRas;

// With room for 30 records, both connections are returned with distinct handles. cb is reduced to
// the bytes actually filled, 2 * sizeof(RASCONNA).
TEST(RasRecords, EnumerationFollowsTheBufferRules) {
    FakeRas ras;
    ras.addConnection("A");
    ras.addConnection("B");

    std::vector<RASCONNA> buf(30);
    buf[0].dwSize = sizeof(RASCONNA);
    DWORD cb = 30 * sizeof(RASCONNA), count = 0;
    ASSERT_EQ(ras.RasEnumConnectionsA(buf.data(), &cb, &count), ERROR_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(cb, 2 * sizeof(RASCONNA));
    EXPECT_STREQ(buf[1].szEntryName, "B");
    EXPECT_NE(buf[0].hrasconn, buf[1].hrasconn);

    // A buffer sized for one record is refused with ERROR_BUFFER_TOO_SMALL. cb is then set to the
    // size needed for both records.
    cb = sizeof(RASCONNA);
    count = 0;
    EXPECT_EQ(ras.RasEnumConnectionsA(buf.data(), &cb, &count), ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(cb, 2 * sizeof(RASCONNA));

    // A wrong dwSize is rejected with ERROR_INVALID_SIZE even though the buffer is large enough.
    buf[0].dwSize = 100;
    cb = 30 * sizeof(RASCONNA);
    EXPECT_EQ(ras.RasEnumConnectionsA(buf.data(), &cb, &count), ERROR_INVALID_SIZE);
}

// The 255 x's plus a three-byte character make 258 bytes, which is too long for the field. Cutting
// inside the character would leave a broken sequence, so the whole character is dropped and only
// the x's remain.
TEST(RasRecords, LongTextIsCutAtACharacterBoundary) {
    RASENTRYNAMEA e{};
    std::string name(255, 'x');
    name += "\xE3\x81\x82"; // one three-byte character straddling the 256-byte limit
    CopyField(e.szEntryName, name);
    EXPECT_EQ(std::string(e.szEntryName), std::string(255, 'x'));
}

TEST(FakeRas, BusyDialNotifiesOnlyWhenTold) {
    FakeRas ras;
    // Only the next single dial is scripted as busy. The second dial below falls back to
    // answering.
    ras.scriptNextDials(1, FakeRas::Busy());
    RASDIALPARAMSA p{};
    p.dwSize = sizeof p;
    CopyField(p.szEntryName, "Office");
    CopyField(p.szPhoneNumber, "T0312341");
    std::vector<std::pair<RASCONNSTATE, DWORD>> seen;
    HRASCONN h = 0;
    ASSERT_EQ(ras.RasDialA(
                  &p,
                  [&](HRASCONN, unsigned, RASCONNSTATE s, DWORD e, DWORD) {
                      seen.push_back({s, e});
                  },
                  &h),
              ERROR_SUCCESS);
    ASSERT_NE(h, 0u);
    EXPECT_STREQ(ras.dials().at(0).szPhoneNumber, "T0312341");
    ras.runDial(h);
    // Running the dial queues its notifications. None reach the callback until
    // deliverPendingNotifications is called.
    EXPECT_TRUE(seen.empty());
    ras.deliverPendingNotifications();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.back(), std::make_pair(RASCS_ConnectDevice, ERROR_LINE_BUSY));
    // The second dial answers.
    ASSERT_EQ(ras.RasDialA(&p, nullptr, &h), ERROR_SUCCESS);
    ras.runDial(h);
    RASCONNSTATUSA st{};
    st.dwSize = sizeof st;
    ASSERT_EQ(ras.RasGetConnectStatusA(h, &st), ERROR_SUCCESS);
    EXPECT_EQ(st.rasconnstate, RASCS_Connected);
}

TEST(FakeRas, HangUpForgetsTheHandleAfterTheLinger) {
    // The linger is the number of status queries that still answer RASCS_Disconnected after a
    // hang-up. The known < 10 guard ends the loop when the linger is LingerForever, which is why
    // 10 is expected in that case.
    for (int linger : {0, 2, FakeRas::LingerForever}) {
        FakeRas ras;
        ras.setHangUpLinger(linger);
        HRASCONN h = ras.addConnection("A");
        ras.RasHangUpA(h);
        EXPECT_TRUE(ras.connections().empty());
        RASCONNSTATUSA st{};
        st.dwSize = sizeof st;
        int known = 0;
        while (known < 10 && ras.RasGetConnectStatusA(h, &st) == ERROR_SUCCESS) {
            EXPECT_EQ(st.rasconnstate, RASCS_Disconnected);
            ++known;
        }
        EXPECT_EQ(known, linger == FakeRas::LingerForever ? 10 : linger) << linger;
    }
}

TEST(FakeRas, HangingUpADialInProgressSends631) {
    FakeRas ras;
    RASDIALPARAMSA p{};
    p.dwSize = sizeof p;
    DWORD err = 0;
    HRASCONN h = 0;
    ras.RasDialA(
        &p, [&](HRASCONN, unsigned, RASCONNSTATE, DWORD e, DWORD) { err = e; }, &h);
    // advanceDial moves the dial partway along, so the hang-up lands in the middle of the dial.
    ras.advanceDial(h, 2);
    ras.RasHangUpA(h);
    ras.deliverPendingNotifications();
    EXPECT_EQ(err, ERROR_USER_DISCONNECTION);
}
