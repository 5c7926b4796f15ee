// SPDX-License-Identifier: MIT
// Benchmarks of the driver, and of the till library over it, against the
// emulated register on a pseudo-terminal. Run by hand or by
// scripts/bench.sh, never by the tests.
//
// The protocol's floor for one exchange is the 16 ms of silence that ends
// an answer; what the driver adds on top of it is the "excess". On a paced
// line the floor also holds the bytes' time on the wire, both ways.
#include "pty_server.h"
#include "memory_map.h"
#include "pacing.h"
#include "register_images.h"

#include <ZELMEGH.H>
#include <zelm_till.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned char kPort = 42;
constexpr double kSilenceUs = 16000.0;

double threadCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// A register on its own line, connected as port kPort for one benchmark.
struct Bench {
    emu::Emulator emulator;
    emu::PtyServer server;
    explicit Bench(emu::Pacing pacing = emu::Pacing::Off) : server(emulator, pacing) {
        setenv(("ZELM_COM" + std::to_string(kPort)).c_str(), server.slavePath().c_str(), 1);
        ZELM_connect(kPort);
    }
    ~Bench() { ZELM_disconnect(); }
};

void BM_IsAliveExchange(benchmark::State &state) {
    Bench bench;
    std::vector<double> wallUs, cpuUs;
    for (auto _ : state) {
        unsigned char cmd, prn;
        unsigned int flags;
        const auto start = Clock::now();
        const double cpuStart = threadCpuUs();
        if (ZELM_isAlive(&cmd, &prn, &flags) != 0) state.SkipWithError("the register did not answer");
        cpuUs.push_back(threadCpuUs() - cpuStart);
        wallUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const double wall = median(wallUs);
    state.counters["median_wall_us"] = wall;
    state.counters["median_excess_us"] = wall - kSilenceUs;
    state.counters["median_cpu_us"] = median(cpuUs);
}
BENCHMARK(BM_IsAliveExchange)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// The diagnostic summary's cost grows with the day totals in fiscal memory:
// two exchanges per record. Reports the wall time per record and the ratio
// of the whole call to its floor (its exchanges times the 16 ms silence).
void BM_TestFR(benchmark::State &state) {
    const int records = static_cast<int>(state.range(0));
    Bench bench;
    bench.emulator.configure([&](emu::RegisterCore &core) {
        emu::makeFiscalised(core);
        for (int n = 0; n < records; ++n) emu::putDayRecord(core, n, 1 + n % 28, 1 + n % 12, 24);
        if (records == 0) emu::spoilFiscalRecord(core, emu::fm::dayRecord(0), 32);
    });
    double wallUs = 0;
    std::size_t exchanges = 0;
    for (auto _ : state) {
        bench.emulator.clearRequests();
        DiagnosticRecord record;
        const auto start = Clock::now();
        if (ZELM_testFR(&record) != 0) state.SkipWithError("testFR failed");
        wallUs += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        exchanges += bench.emulator.requests().size();
        if (record.numDayResults != records - 1) state.SkipWithError("unexpected day-total count");
    }
    const double calls = static_cast<double>(state.iterations());
    state.counters["exchanges"] = static_cast<double>(exchanges) / calls;
    state.counters["ratio_to_floor"] = wallUs / (static_cast<double>(exchanges) * kSilenceUs);
    if (records > 0) state.counters["ms_per_record"] = wallUs / calls / records / 1000.0;
}
BENCHMARK(BM_TestFR)->Arg(0)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a run of calls cost against what the line itself needs.
struct Tally {
    double wallUs = 0;
    double cpuUs = 0;
    double floorUs = 0;
    std::size_t exchanges = 0;
    std::size_t bytes = 0;
    int runs = 0;

    // The floor of what went over the line since the log was cleared:
    // every byte both ways at 115200 baud, 10 bits a byte, and the 16 ms
    // of silence that ends each answer.
    void add(const emu::LineTraffic &traffic, double wall, double cpu) {
        const std::size_t onTheWire = traffic.requestBytes + traffic.answerBytes;
        floorUs += static_cast<double>(traffic.requests) * kSilenceUs +
                   std::chrono::duration<double, std::micro>(emu::wireTime(onTheWire)).count();
        wallUs += wall;
        cpuUs += cpu;
        exchanges += traffic.requests;
        bytes += onTheWire;
        ++runs;
    }

    void report(benchmark::State &state) const {
        const double n = runs > 0 ? runs : 1;
        state.counters["wall_ms"] = wallUs / n / 1000.0;
        state.counters["floor_ms"] = floorUs / n / 1000.0;
        state.counters["ratio_to_floor"] = floorUs > 0 ? wallUs / floorUs : 0;
        state.counters["driver_cpu_pct"] = wallUs > 0 ? 100.0 * cpuUs / wallUs : 0;
        state.counters["exchanges"] = static_cast<double>(exchanges) / n;
        state.counters["line_bytes"] = static_cast<double>(bytes) / n;
    }
};

// Times `work` on this thread, wall and CPU, and adds it to the tally with
// the traffic it made.
template <class Work>
void measure(benchmark::State &state, Bench &bench, Tally &tally, Work &&work) {
    bench.emulator.clearRequests();
    const auto start = Clock::now();
    const double cpuStart = threadCpuUs();
    const bool ok = work();
    const double cpu = threadCpuUs() - cpuStart;
    const double wall = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    state.SetIterationTime(wall / 1e6);
    if (!ok) state.SkipWithError("the register refused a call");
    tally.add(bench.emulator.traffic(), wall, cpu);
}

void makeReadyForSales(emu::Emulator &emulator) {
    emulator.configure([](emu::RegisterCore &core) {
        emu::makeFiscalised(core);
        core.setCashier(emu::Cashier{"1234", "Ivanova   ", 1});
    });
}

// A register with a cashier at work, on a line paced like the real one.
struct PacedRegister : Bench {
    PacedRegister() : Bench(emu::Pacing::Line115200) { makeReadyForSales(emulator); }
};

// The receipt of the paced benchmarks: its header, ten goods lines of
// 10.00, 20.00 ... 100.00, and a payment of 600.00 in cash.
constexpr int kSaleLines = 10;
constexpr long long kSaleCash = 60000; // kopecks

bool sellThroughDriver() {
    if (ZELM_printChequeHeader(0, "1234", "Grocery", 1, 0) != 0) return false;
    for (int line = 1; line <= kSaleLines; ++line) {
        const std::string name = "Article " + std::to_string(line);
        if (ZELM_inputChequeBody(0, 1, 0, name.c_str(), "460000", "", 10.0 * line, 1) != 0) return false;
    }
    return ZELM_closeCheque(0, 0, "", kSaleCash / 100.0, 0, 0, 0) == 0;
}

// The same receipt as the till library takes it: money in kopecks,
// quantities in thousandths.
struct TillSale {
    std::array<std::string, kSaleLines> names;
    std::array<zelm_line, kSaleLines> lines{};
    zelm_sale sale{};

    TillSale() {
        for (int n = 0; n < kSaleLines; ++n) {
            names[n] = "Article " + std::to_string(n + 1);
            lines[n] = {ZELM_LINE_SALE, 1, names[n].c_str(), "460000", "", 1000LL * (n + 1), 1000, 0};
        }
        sale.id = "bench";
        sale.cashier = {"1234", "Ivanova", 1};
        sale.section = "Grocery";
        sale.section_code = 1;
        sale.lines = lines.data();
        sale.line_count = lines.size();
        sale.payment.cash = kSaleCash;
    }
};

// A whole receipt: its header, ten goods lines, payment and closing. The
// register is busy for a few polls after every command that prints; those
// polls are exchanges like any other, in the floor as in the wall time.
void BM_PacedReceipt(benchmark::State &state) {
    PacedRegister bench;
    Tally tally;
    for (auto _ : state) measure(state, bench, tally, sellThroughDriver);
    tally.report(state);
}
BENCHMARK(BM_PacedReceipt)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The closing report of a shift that has taken one receipt: the
// administrator's check, the report, and the waits after each.
void BM_PacedShiftClose(benchmark::State &state) {
    PacedRegister bench;
    Tally tally;
    for (auto _ : state) {
        // A shift is open while its receipt count is not 0.
        bench.emulator.configure([](emu::RegisterCore &core) { core.writeWorking(emu::wm::ReceiptNumber, {1, 0}); });
        measure(state, bench, tally, [] { return ZELM_blanking("0000", modeBlank) == 0; });
    }
    tally.report(state);
}
BENCHMARK(BM_PacedShiftClose)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the till library costs a sale: the receipt of BM_PacedReceipt sold
// through the driver's functions, through zelm_till_sell, and through
// zelm_till_sell with a state file flushed to the disk before each step
// (in /tmp), in turns on one paced register, so that a change in the
// machine's load falls on all three alike; each ratio to the driver is the
// median of the ratios within a turn. Each sale is timed alone: the
// connection, and the till's opening with its look for an unsettled sale,
// come before it. On the happy path the library must send exactly the
// driver's frames and one read of the count of completed receipts before
// the payment; a sale that sends others is an error here. The time
// reported is the library's sale without a state file; the counters give
// each median wall and CPU time (the calling thread's), the ratios, and the
// requests each sale sent.
void BM_PacedSaleThroughTill(benchmark::State &state) {
    enum Path { Driver, Till, TillSynced, Paths };
    static const char *const kNames[Paths] = {"driver", "till", "synced"};
    emu::Emulator emulator;
    emu::PtyServer server(emulator, emu::Pacing::Line115200);
    setenv(("ZELM_COM" + std::to_string(kPort)).c_str(), server.slavePath().c_str(), 1);
    makeReadyForSales(emulator);
    const std::string stateFile = "/tmp/zelm-bench-" + std::to_string(getpid()) + ".state";
    const TillSale tillSale;

    std::array<std::vector<double>, Paths> wallMs, cpuMs;
    std::array<std::size_t, Paths> requests{};
    std::vector<emu::Bytes> driverFrames;
    // Sells once along `path`; false when anything failed. The frames sent
    // are left in the emulator's log.
    const auto sell = [&](Path path, double &wall, double &cpu) {
        zelm_till *till = nullptr;
        if (path == Driver) {
            if (ZELM_connect(kPort) != 0) return false;
        } else {
            const zelm_till_options options{nullptr, kPort, path == TillSynced ? stateFile.c_str() : nullptr,
                                            path == TillSynced ? 1 : 0};
            if (zelm_till_open(&till, &options).result != ZELM_DONE) return false;
        }
        emulator.clearRequests();
        const auto start = Clock::now();
        const double cpuStart = threadCpuUs();
        const bool sold =
            path == Driver ? sellThroughDriver() : zelm_till_sell(till, &tillSale.sale).result == ZELM_DONE;
        cpu = (threadCpuUs() - cpuStart) / 1000.0;
        wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (path == Driver)
            ZELM_disconnect();
        else
            zelm_till_close(till);
        return sold;
    };

    int turn = 0;
    std::vector<double> tillRatios, syncedRatios;
    for (auto _ : state) {
        std::array<double, Paths> turnMs{};
        for (int k = 0; k < Paths; ++k) {
            const Path path = static_cast<Path>((turn + k) % Paths);
            double wall = 0, cpu = 0;
            if (!sell(path, wall, cpu)) {
                state.SkipWithError((std::string("a sale through the ") + kNames[path] + " failed").c_str());
                break;
            }
            std::vector<emu::Bytes> frames = emulator.requests();
            requests[path] += frames.size();
            // The library's one read of its own on the happy path: the count
            // of completed receipts before the payment, its evidence that the
            // receipt closed should the payment's answer be lost.
            if (path != Driver)
                std::erase_if(frames, [](const emu::Bytes &f) {
                    return f.size() >= 4 && f[0] == 0xE7 && f[1] == 2 && f[2] == 0x32 && f[3] == 0x10;
                });
            wallMs[path].push_back(wall);
            turnMs[path] = wall;
            cpuMs[path].push_back(cpu);
            if (path == Till) state.SetIterationTime(wall / 1000.0);
            if (driverFrames.empty() && path == Driver)
                driverFrames = std::move(frames);
            else if (!driverFrames.empty() && path != Driver && frames != driverFrames)
                state.SkipWithError(
                    (std::string("the ") + kNames[path] + " sent other frames than the driver").c_str());
        }
        if (turnMs[Driver] > 0) {
            tillRatios.push_back(turnMs[Till] / turnMs[Driver]);
            syncedRatios.push_back(turnMs[TillSynced] / turnMs[Driver]);
        }
        ++turn;
    }
    std::remove(stateFile.c_str());

    const double sales = static_cast<double>(state.iterations());
    for (int path = 0; path < Paths; ++path) {
        state.counters[std::string(kNames[path]) + "_ms"] = median(wallMs[path]);
        state.counters[std::string(kNames[path]) + "_cpu_ms"] = median(cpuMs[path]);
        state.counters[std::string(kNames[path]) + "_requests"] = static_cast<double>(requests[path]) / sales;
    }
    state.counters["till_ratio"] = median(tillRatios);
    state.counters["synced_ratio"] = median(syncedRatios);
}
// Nine turns: each way of selling goes first, second and third three times.
BENCHMARK(BM_PacedSaleThroughTill)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
