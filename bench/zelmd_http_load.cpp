// SPDX-License-Identifier: MIT
// zelmd under load, for scripts/bench-zelmd.sh (never the tests): one client
// sells receipts one after another while other clients ask for the
// register's status as fast as it answers, each on its own keep-alive
// connection. Prints one JSON object: each sale's time, and the status
// requests' latency and rate, while a receipt was under way and while the
// register was idle.
//
//   zelmd_http_load --port P --token T [--register NAME] [--pollers K]
//                   [--receipts R] [--lines L] [--pause-ms M] [--idle-ms I]
//                   [--key-prefix X]
//
// With --pollers 0 it only sells, and the sales' times are the figure.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Options {
    int port = 0;
    std::string token;
    std::string reg = "front";
    int pollers = 1;
    int receipts = 5;
    int lines = 10;
    int pauseMs = 0;
    int idleMs = 0;
    std::string keyPrefix = "bench";
};

struct Sample {
    Clock::time_point start, end;
    bool ok;
    bool busy;   // the register was at work on the sale when it answered
    bool closed; // the server ended the connection after this answer
};

struct Window {
    Clock::time_point start, end;
};

// The sale as the till library's benchmark sells it too (zelm_till_sales):
// the same cashier, section, lines and cash.
json saleBody(int lines) {
    json body{{"cashier", {{"password", "1234"}, {"name", "Иванова"}, {"code", 1}}},
              {"section", "Бакалея"},
              {"admin_password", "0000"}};
    long long total = 0;
    for (int i = 0; i < lines; ++i) {
        const long long price = 1000 + 10 * i;
        body["lines"].push_back({{"name", "Товар " + std::to_string(i + 1)}, {"price", price}, {"quantity", 1000}});
        total += price;
    }
    body["payment"] = {{"cash", total + 10000}};
    return body;
}

double percentile(std::vector<double> &sorted, double p) {
    if (sorted.empty()) return 0;
    const std::size_t i = std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())));
    return sorted[i];
}

// The samples that began and ended inside one of the windows.
json summarise(const std::vector<std::vector<Sample>> &perPoller, const std::vector<Window> &windows) {
    std::vector<double> latencyUs;
    long long errors = 0, busy = 0, closed = 0;
    double span = 0;
    for (const Window &w : windows) span += std::chrono::duration<double>(w.end - w.start).count();
    for (const auto &samples : perPoller)
        for (const Sample &s : samples) {
            const auto inside = std::find_if(windows.begin(), windows.end(),
                                             [&](const Window &w) { return s.start >= w.start && s.end <= w.end; });
            if (inside == windows.end()) continue;
            if (!s.ok) {
                ++errors;
                continue;
            }
            latencyUs.push_back(std::chrono::duration<double, std::micro>(s.end - s.start).count());
            busy += s.busy;
            closed += s.closed;
        }
    std::sort(latencyUs.begin(), latencyUs.end());
    double sum = 0;
    for (double v : latencyUs) sum += v;
    return {{"requests", latencyUs.size()},
            {"errors", errors},
            {"seconds", span},
            {"per_second", span > 0 ? static_cast<double>(latencyUs.size()) / span : 0},
            {"p50_us", percentile(latencyUs, 0.50)},
            {"p99_us", percentile(latencyUs, 0.99)},
            {"max_us", latencyUs.empty() ? 0 : latencyUs.back()},
            {"mean_us", latencyUs.empty() ? 0 : sum / static_cast<double>(latencyUs.size())},
            {"answered_busy", busy},
            {"connections_closed_by_server", closed}};
}

bool parse(int argc, char **argv, Options &o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--port")
            o.port = std::atoi(value.c_str());
        else if (name == "--token")
            o.token = value;
        else if (name == "--register")
            o.reg = value;
        else if (name == "--pollers")
            o.pollers = std::atoi(value.c_str());
        else if (name == "--receipts")
            o.receipts = std::atoi(value.c_str());
        else if (name == "--lines")
            o.lines = std::atoi(value.c_str());
        else if (name == "--pause-ms")
            o.pauseMs = std::atoi(value.c_str());
        else if (name == "--idle-ms")
            o.idleMs = std::atoi(value.c_str());
        else if (name == "--key-prefix")
            o.keyPrefix = value;
        else
            return false;
    }
    return argc % 2 == 1 && o.port > 0 && !o.token.empty();
}

} // namespace

int main(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::cerr << "usage: " << argv[0]
                  << " --port P --token T [--register NAME] [--pollers K] [--receipts R] [--lines L]"
                     " [--pause-ms M] [--idle-ms I] [--key-prefix X]\n";
        return 2;
    }
    const std::string statusPath = "/v1/registers/" + o.reg + "/status";
    const std::string salesPath = "/v1/registers/" + o.reg + "/sales";

    std::atomic<bool> stop{false};
    std::vector<std::vector<Sample>> samples(static_cast<std::size_t>(o.pollers));
    std::vector<std::thread> pollers;
    for (int p = 0; p < o.pollers; ++p)
        pollers.emplace_back([&, p] {
            httplib::Client client("127.0.0.1", o.port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true); // as browsers and most clients: the client adds no wait of its own
            auto &mine = samples[static_cast<std::size_t>(p)];
            mine.reserve(1 << 20);
            while (!stop.load(std::memory_order_relaxed)) {
                const auto start = Clock::now();
                const auto res = client.Get(statusPath);
                const auto end = Clock::now();
                const bool ok = res && res->status == 200;
                mine.push_back({start, end, ok, ok && res->body.find("\"state\":\"busy\"") != std::string::npos,
                                ok && res->get_header_value("Connection") == "close"});
            }
        });

    std::vector<Window> idle;
    if (o.idleMs > 0) {
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(o.idleMs));
        idle.push_back({start, Clock::now()});
    }

    httplib::Client seller("127.0.0.1", o.port);
    seller.set_keep_alive(true);
    seller.set_tcp_nodelay(true);
    seller.set_read_timeout(300, 0);
    const httplib::Headers auth{{"Authorization", "Bearer " + o.token}};
    const std::string body = saleBody(o.lines).dump();
    std::vector<Window> receipts;
    json sales = json::array();
    int failed = 0;
    for (int r = 0; r < o.receipts; ++r) {
        if (r > 0 && o.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o.pauseMs));
        httplib::Headers headers = auth;
        headers.emplace("Idempotency-Key", o.keyPrefix + "-" + std::to_string(r));
        const double wallStart = wallMs();
        const auto start = Clock::now();
        const auto res = seller.Post(salesPath, headers, body, "application/json");
        const auto end = Clock::now();
        const int status = res ? res->status : 0;
        if (status != 200) {
            ++failed;
            std::cerr << "sale " << r << ": " << (res ? std::to_string(status) + " " + res->body : "no answer") << "\n";
        }
        receipts.push_back({start, end});
        sales.push_back({{"key", o.keyPrefix + "-" + std::to_string(r)},
                         {"status", status},
                         {"ms", std::chrono::duration<double, std::milli>(end - start).count()},
                         {"wall_start_ms", wallStart},
                         {"wall_end_ms", wallStart + std::chrono::duration<double, std::milli>(end - start).count()}});
    }
    stop = true;
    for (auto &t : pollers) t.join();

    json out{{"pollers", o.pollers}, {"lines", o.lines}, {"sales", sales}, {"failed_sales", failed}};
    if (o.pollers > 0) {
        out["during_receipts"] = summarise(samples, receipts);
        if (!idle.empty()) out["idle"] = summarise(samples, idle);
    }
    std::cout << out.dump() << std::endl;
    return failed == 0 ? 0 : 1;
}
