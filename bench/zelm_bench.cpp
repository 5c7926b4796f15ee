// Benchmarks of the driver against the emulated register on a
// pseudo-terminal. Run by hand or by scripts/bench.sh, never by the tests.
//
// The protocol's floor for one exchange is the 16 ms of silence that ends
// an answer; what the driver adds on top of it is the "excess".
#include "pty_server.h"
#include "memory_map.h"
#include "register_images.h"

#include <ZELMEGH.H>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
    emu::PtyServer server{emulator};
    Bench() {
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

} // namespace

BENCHMARK_MAIN();
