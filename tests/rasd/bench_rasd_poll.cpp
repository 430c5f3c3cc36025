// What one polling tick of the connection monitor costs against a real rasd: one
// RasEnumConnectionsA and one RasGetConnectStatusA. And four clients polling at 1,000 calls
// a second each, counting errors and the slowest calls.
//
//   build/bench/bench_rasd_poll --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "connection/RasRecords.h"
#include "connection/RasdClient.h"
#include "support/BenchRasd.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace tollgate;

namespace {

// A private rasd with one connected line, for the whole run.
struct Service {
    // The rasd member is built before this body runs, because every member is initialised first,
    // so the service is already up when the client connects. startService is cleared so that
    // connecting relies only on that service.
    Service() {
        RasdClient::Options o;
        o.startService = false;
        RasdClient ras(o);
        // The handle of the one dialled line is kept so the four-client benchmark can query its
        // status directly, without enumerating first.
        handle = test::BenchRasd::DialBench(ras);
        // This pause gives the service time after the dial before the first timed call.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    test::BenchRasd rasd;
    HRASCONN handle = 0;
};

// A function-local static is built on the first call and only once, even from several threads.
// Every benchmark and every client thread therefore shares one service and one line, and it lasts
// until the program exits.
Service& TheService() {
    static Service s;
    return s;
}

RasdClient::Options NoStart() {
    RasdClient::Options o;
    o.startService = false;
    return o;
}

// Succeeds only when exactly one connection is listed and its status is RASCS_Connected. For
// example, a second line or a dropped line makes the tick fail. dwSize must be set in the first
// record before each call, and cb offers the whole 30-record buffer.
bool Tick(RasdClient& ras, std::vector<RASCONNA>& buf) {
    buf[0].dwSize = sizeof(RASCONNA);
    DWORD cb = static_cast<DWORD>(buf.size() * sizeof(RASCONNA)), n = 0;
    if (ras.RasEnumConnectionsA(buf.data(), &cb, &n) != ERROR_SUCCESS || n != 1)
        return false;
    // The status is asked for the handle the enumeration just returned, not the stored one, so the
    // tick follows the monitor's own path.
    RASCONNSTATUSA st{};
    st.dwSize = sizeof st;
    return ras.RasGetConnectStatusA(buf[0].hrasconn, &st) == ERROR_SUCCESS &&
           st.rasconnstate == RASCS_Connected;
}

void BM_PollingTick(benchmark::State& state) {
    // Called first so the service and its connected line exist before this benchmark's client is
    // created.
    TheService();
    RasdClient ras(NoStart());
    std::vector<RASCONNA> buf(30);
    // Each benchmark iteration is one tick. A failed tick marks the run as errored instead of
    // being timed as a fast call.
    for (auto _ : state)
        if (!Tick(ras, buf))
            state.SkipWithError("tick failed");
}
BENCHMARK(BM_PollingTick)->Unit(benchmark::kMicrosecond);

// The same with every status query going to the service: two full round trips.
void BM_PollingTickTwoRoundTrips(benchmark::State& state) {
    TheService();
    RasdClient::Options o = NoStart();
    // This is the only difference from BM_PollingTick, so the gap between the two results is the
    // cost of the second round trip.
    o.statusFromEnumeration = false;
    RasdClient ras(o);
    std::vector<RASCONNA> buf(30);
    for (auto _ : state)
        if (!Tick(ras, buf))
            state.SkipWithError("tick failed");
}
BENCHMARK(BM_PollingTickTwoRoundTrips)->Unit(benchmark::kMicrosecond);

// Four clients, each making one call every millisecond (alternately an enumeration and a
// status query) for two seconds.
void BM_FourClientsAt1000CallsPerSecond(benchmark::State& state) {
    TheService();
    // Iterations(1) makes this body run once. The whole run is about two seconds of wall time,
    // which UseRealTime measures, because the work happens on the client threads rather than the
    // main thread.
    for (auto _ : state) {
        std::atomic<long> calls{0}, errors{0};
        // There is one latency vector per client, so each thread appends only to lat[c] without
        // locking. Only the shared counters need to be atomic.
        std::vector<std::vector<double>> lat(4);
        std::vector<std::thread> clients;
        for (int c = 0; c < 4; ++c)
            clients.emplace_back([&, c] {
                RasdClient ras(NoStart());
                std::vector<RASCONNA> buf(30);
                using clock = std::chrono::steady_clock;
                // next advances by a fixed millisecond from the start, not from the end of each
                // call. A slow call therefore does not shift the schedule, and sleep_until returns
                // at once while the client catches up. Over two seconds that is about 2,000 calls
                // per client, or 8,000 in all.
                auto next = clock::now();
                const auto end = next + std::chrono::seconds(2);
                for (int i = 0; clock::now() < end; ++i) {
                    std::this_thread::sleep_until(next);
                    next += std::chrono::milliseconds(1);
                    const auto t0 = clock::now();
                    bool ok;
                    // Even-numbered calls enumerate and odd-numbered calls query status, so each
                    // client makes about 500 of each per second.
                    if (i % 2 == 0) {
                        buf[0].dwSize = sizeof(RASCONNA);
                        DWORD cb = 30 * sizeof(RASCONNA), n = 0;
                        ok =
                            ras.RasEnumConnectionsA(buf.data(), &cb, &n) == ERROR_SUCCESS && n == 1;
                    } else {
                        RASCONNSTATUSA st{};
                        st.dwSize = sizeof st;
                        // Only the return code is checked here, not the connection state.
                        ok = ras.RasGetConnectStatusA(TheService().handle, &st) == ERROR_SUCCESS;
                    }
                    // Timing starts after the sleep, so the time spent waiting for the slot is not
                    // counted as latency.
                    lat[c].push_back(
                        std::chrono::duration<double, std::micro>(clock::now() - t0).count());
                    ++calls;
                    if (!ok)
                        ++errors;
                }
            });
        for (auto& t : clients)
            t.join();
        std::vector<double> all;
        for (auto& l : lat)
            all.insert(all.end(), l.begin(), l.end());
        // The pooled samples are sorted to pick percentiles by index. With 8,000 samples, p50 is
        // element 4,000 and p99 is element 7,920. The empty checks avoid indexing an empty vector.
        std::sort(all.begin(), all.end());
        state.counters["calls"] = static_cast<double>(calls);
        // The rate divides by the fixed two-second window, not by the measured elapsed time.
        state.counters["calls_per_s"] = static_cast<double>(calls) / 2.0;
        state.counters["errors"] = static_cast<double>(errors);
        state.counters["p50_us"] = all.empty() ? 0 : all[all.size() / 2];
        state.counters["p99_us"] = all.empty() ? 0 : all[all.size() * 99 / 100];
        state.counters["max_us"] = all.empty() ? 0 : all.back();
    }
}
BENCHMARK(BM_FourClientsAt1000CallsPerSecond)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
