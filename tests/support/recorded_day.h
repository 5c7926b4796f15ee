/* SPDX-License-Identifier: MIT */
// The working day that tests/fixtures/working_day.trace records: connect,
// status, firmware, log-in, a receipt of two goods lines, its subtotal and
// close, the drawer, the shift closed with its report, disconnect, all
// through the driver's public functions. The same calls make the recording
// (zelm_record_day) and run against its replay, and each call's status and
// outputs come back as one line of text, so that the two runs can be
// compared line by line.
#pragma once

#include <ZELMEGH.H>

#include <cstdio>
#include <string>
#include <vector>

namespace zelmtest {

// What may differ from the recorded day, to show a change in what the
// driver sends.
struct DayChoices {
    const char *secondGoods = "Bread";
};

// The calls of a day in order, each noted as "<name> <status> <outputs>";
// like a till, the day stops at the first call that fails.
class DayLog {
public:
    template <class Call>
    void run(const char *name, Call call) {
        run(name, call, [] { return std::string(); });
    }
    template <class Call, class Outputs>
    void run(const char *name, Call call, Outputs outputs) {
        if (stopped_) return;
        const StatusCode status = call();
        const std::string shown = outputs();
        lines_.push_back(std::string(name) + " " + std::to_string(status) + (shown.empty() ? "" : " " + shown));
        stopped_ = status != 0;
    }
    bool stopped() const { return stopped_; }
    const std::vector<std::string> &lines() const { return lines_; }

private:
    bool stopped_ = false;
    std::vector<std::string> lines_;
};

template <class... Values>
std::string formatted(const char *format, Values... values) {
    char line[160];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// Runs the day on port `port`. The port is closed at the end even when the
// day stopped early.
inline std::vector<std::string> runRecordedDay(unsigned char port, const DayChoices &choices = {}) {
    DayLog day;
    day.run("ZELM_connect", [&] { return ZELM_connect(port); });
    unsigned char cmd = 0, prn = 0;
    unsigned int flags = 0;
    day.run(
        "ZELM_isAlive", [&] { return ZELM_isAlive(&cmd, &prn, &flags); },
        [&] { return formatted("cmd %u prn %u flags 0x%04X", cmd, prn, flags); });
    unsigned char version = 0;
    char date[12] = {};
    day.run(
        "ZELM_getROMVersion", [&] { return ZELM_getROMVersion(&version, date); },
        [&] { return formatted("version %u date %s", version, date); });
    day.run("ZELM_login", [] { return ZELM_login("0000", "1234", "Ivanova", 1, 0, "", modeLogin); });
    day.run("ZELM_printChequeHeader", [] { return ZELM_printChequeHeader(0, "1234", "Grocery", 1, 0); });
    day.run("ZELM_inputChequeBody", [] { return ZELM_inputChequeBody(0, 1, 0, "Milk", "4600001", "", 80.00, 2); });
    day.run("ZELM_inputChequeBody",
            [&] { return ZELM_inputChequeBody(0, 1, 0, choices.secondGoods, "", "", 45.50, 1); });
    double subtotal = 0;
    day.run(
        "ZELM_getResult", [&] { return ZELM_getResult(&subtotal); },
        [&] { return formatted("subtotal %.2f", subtotal); });
    day.run("ZELM_closeCheque", [] { return ZELM_closeCheque(0, 0, "", 300.00, 0, 0, 0); });
    double cash = 0;
    day.run(
        "ZELM_getCash", [&] { return ZELM_getCash(&cash); }, [&] { return formatted("cash %.2f", cash); });
    day.run("ZELM_blanking", [] { return ZELM_blanking("0000", modeBlank); });
    unsigned int shift = 0;
    day.run(
        "ZELM_getNumSmen", [&] { return ZELM_getNumSmen(&shift); }, [&] { return formatted("shift %u", shift); });
    day.run("ZELM_disconnect", [] { return ZELM_disconnect(); });
    if (day.stopped()) ZELM_disconnect();
    return day.lines();
}

} // namespace zelmtest
