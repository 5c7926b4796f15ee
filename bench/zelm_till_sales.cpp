// SPDX-License-Identifier: MIT
// The same sales as zelmd_http_load sells over HTTP, through the till
// library alone, for scripts/bench-zelmd.sh: what a sale costs without the
// service, so that what the service adds can be told apart. Prints one JSON
// object with each sale's time.
//
//   zelm_till_sales DEVICE [--sales N] [--lines L] [--pause-ms M] [--state-file F]
//
// With --state-file the till records each step on the disk, synced, as the
// service's line host does; without it, the library's bare cost.
#include <zelm_till.hpp>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// As zelmd_http_load's sale body: same cashier, section, lines and cash.
zelm::Sale sale(const std::string &id, int lines) {
    zelm::Sale s;
    s.id = id;
    s.cashier = {"1234", "Иванова", 1};
    s.section = "Бакалея";
    long long total = 0;
    for (int i = 0; i < lines; ++i) {
        zelm::Line l;
        l.name = "Товар " + std::to_string(i + 1);
        l.price = 1000 + 10 * i;
        l.quantity = 1000;
        total += l.price;
        s.lines.push_back(l);
    }
    s.payment.cash = total + 10000;
    return s;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc % 2 != 0) {
        std::cerr << "usage: " << argv[0] << " DEVICE [--sales N] [--lines L] [--pause-ms M] [--state-file F]\n";
        return 2;
    }
    int sales = 20, lines = 3, pauseMs = 0;
    zelm::Till::Options options;
    options.device = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--sales")
            sales = std::atoi(value.c_str());
        else if (name == "--lines")
            lines = std::atoi(value.c_str());
        else if (name == "--pause-ms")
            pauseMs = std::atoi(value.c_str());
        else if (name == "--state-file")
            options.stateFile = value;
        else {
            std::cerr << "unknown option " << name << "\n";
            return 2;
        }
    }
    options.syncStateFile = true;

    zelm::Till till;
    if (const zelm::Outcome o = till.open(options); !o.done()) {
        std::cerr << "open: " << o.text() << "\n";
        return 3;
    }
    if (const zelm::Outcome o = till.logIn("0000", {"1234", "Иванова", 1}); !o.done()) {
        std::cerr << "logIn: " << o.text() << "\n";
        return 3;
    }
    // The first receipt of a session costs more on the register (the shift
    // may open with it): not counted, as the service's first sale is not.
    const std::string run = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    if (const zelm::Outcome o = till.sell(sale("warm-" + run, lines)); !o.done()) {
        std::cerr << "warm-up sale: " << o.text() << "\n";
        return 1;
    }
    nlohmann::json ms = nlohmann::json::array();
    for (int n = 0; n < sales; ++n) {
        if (n > 0 && pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        const zelm::Sale s = sale("bench-" + run + "-" + std::to_string(n), lines);
        const auto start = Clock::now();
        const zelm::Outcome o = till.sell(s);
        const auto end = Clock::now();
        if (!o.done()) {
            std::cerr << "sale " << n << ": " << o.text() << "\n";
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    till.close();
    std::cout << nlohmann::json{{"lines", lines}, {"state_file", !options.stateFile.empty()}, {"ms", ms}}.dump()
              << std::endl;
    return 0;
}
