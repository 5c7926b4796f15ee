// SPDX-License-Identifier: MIT
#include "register_info.h"

#include "driver_calls.h"
#include "outcome_json.h"

#include <cstdio>

namespace zelm::till_json {

using nlohmann::json;

namespace {

// One read through the driver's table: its outputs, or its failure.
json read(const char *function) {
    // find's result is dereferenced unchecked, so function must name an entry of the driver's
    // table.
    const zelm::calls::Function *f = zelm::calls::find(function);
    const zelm::calls::CallResult r = zelm::calls::call(*f, json::object());
    // A call that could not be made gives {"error": text}; a reply without "status" counts as -1,
    // that is as a failure.
    if (!r.ok) return {{"error", r.error}};
    if (r.reply.value("status", -1) != 0)
        return {{"error", {{"code", r.reply["status"]}, {"name", r.reply["name"]}, {"message", r.reply["message"]}}}};
    return r.reply["outputs"];
}

// One output of a read, or the read's failure.
json field(const json &outputs, const char *name) {
    // A failed read's error object passes through whole, so the failure stands in place of each
    // field; a missing output gives null.
    return outputs.contains("error") ? outputs : outputs.value(name, json());
}

std::string localTimeText(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    // Local time in the form YYYY-MM-DDTHH:MM:SS with no zone, the same local time that mktime in
    // clockAheadSeconds uses.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

} // namespace

long long clockAheadSeconds(const json &dt, std::time_t host) {
    std::tm tm{};
    // tm_year counts from 1900, so adding 100 reads the two-digit year as 2000 plus that year.
    tm.tm_year = 100 + dt.value("year", 0);
    tm.tm_mon = dt.value("month", 1) - 1;
    tm.tm_mday = dt.value("day", 1);
    tm.tm_hour = dt.value("hour", 0);
    tm.tm_min = dt.value("minute", 0);
    // -1 lets mktime decide whether summer time applies when it reads the fields as local time.
    tm.tm_isdst = -1;
    // With the register at 10:05 and host at 10:04:00, the result is 60; a register at 10:03 gives
    // -60.
    return static_cast<long long>(std::mktime(&tm)) - static_cast<long long>(host);
}

json readRegisterInfo(zelm::Till &till) {
    json info;
    info["firmware"] = read("getROMVersion");
    info["serial"] = field(read("getSerialNo"), "serial");
    info["registration"] = read("getRegData");
    info["fiscal"] = field(read("isFisk"), "flag");
    const json open = field(read("isSmenaOpen"), "isOpen");
    // isOpen comes as a number and is shown as true or false; an error object is kept as it is.
    info["shift"] = {{"open", open.is_number() ? json(open.get<int>() != 0) : open},
                     {"number", field(read("getNumSmen"), "numSmen")},
                     {"started", field(read("getStartSmenaDate"), "dateTime")}};
    info["cash"] = field(read("getCash"), "cash");
    char lines[4][128] = {};
    // The library fills four lines of up to 128 bytes each; they are shown only when the outcome
    // is done.
    const zelm::Outcome name{zelm_till_enterprise_name(till.get(), lines)};
    if (name.done())
        info["enterprise"] = {lines[0], lines[1], lines[2], lines[3]};
    else
        info["enterprise"] = {{"error", outcomeJson(name)}};

    const std::time_t host = std::time(nullptr);
    const json registerClock = read("getDateTime");
    json clock{{"register", registerClock}, {"host", localTimeText(host)}};
    if (!registerClock.contains("error")) {
        // The register's clock has no seconds: it is compared with the
        // minute this machine's clock is in.
        clock["register"] = registerClock["dateTime"];
        // host - host % 60 drops the seconds: at 10:04:37 host compares as 10:04:00, so a register
        // showing 10:04 is 0 seconds ahead, not 37 behind.
        clock["ahead_seconds"] = clockAheadSeconds(registerClock["dateTime"], host - host % 60);
    }
    info["clock"] = clock;
    return info;
}

} // namespace zelm::till_json
