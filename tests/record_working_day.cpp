// SPDX-License-Identifier: MIT
// zelm_record_day TRACE RESULTS: records the working day of
// support/recorded_day.h through the driver, with ZELM_TRACE on, against a
// fiscalised emulated register; writes the driver's trace to TRACE (anew)
// and the calls' results to RESULTS, one line each. A day on which any
// call failed is not a working day: nothing is kept and the exit status is
// 1. Run by scripts/record-trace-fixture.sh when the driver's frames change
// on purpose.
#include "pty_server.h"
#include "register_images.h"
#include "support/recorded_day.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: zelm_record_day TRACE RESULTS\n", stderr);
        return 2;
    }
    const std::string tracePath = argv[1];
    const std::string resultsPath = argv[2];
    try {
        emu::Emulator emulator;
        emulator.configure([](emu::RegisterCore &core) { emu::makeFiscalised(core); });
        emu::PtyServer server(emulator);
        constexpr unsigned char kPort = 1;
        setenv("ZELM_COM1", server.slavePath().c_str(), 1);
        std::remove(tracePath.c_str());
        setenv("ZELM_TRACE", tracePath.c_str(), 1);
        const std::vector<std::string> results = zelmtest::runRecordedDay(kPort);
        unsetenv("ZELM_TRACE");

        std::ofstream out(resultsPath, std::ios::trunc);
        for (const std::string &line : results) out << line << '\n';
        const bool working = !results.empty() && results.back() == "ZELM_disconnect 0";
        if (!out || !working) {
            std::fprintf(stderr, "zelm_record_day: %s\n", working ? "cannot write the results" : "a call failed:");
            for (const std::string &line : results) std::fprintf(stderr, "  %s\n", line.c_str());
            std::remove(tracePath.c_str());
            std::remove(resultsPath.c_str());
            return 1;
        }
        std::printf("recorded %zu calls: %s, %s\n", results.size(), tracePath.c_str(), resultsPath.c_str());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zelm_record_day: %s\n", e.what());
        return 1;
    }
}
