// SPDX-License-Identifier: MIT
#include "register_clock.h"

#include <ctime>

namespace emu {
namespace {

using namespace std::chrono;

// Two-digit years are of this century: 00 is 2000, a leap year.
constexpr int kCentury = 2000;

// With two digits for the year, every fourth year is a leap year, so the
// register's calendar repeats every hundred years of 36525 days. Folding
// its time into 2000-2099 keeps 00 a leap year after 99 rolls over, where
// the host's calendar would go on into 2100.
constexpr local_days kFirstDay{year{kCentury} / 1 / 1};
constexpr days kHundredYears{36525};

local_seconds foldedIntoCentury(local_seconds when) {
    const seconds century = kHundredYears;
    seconds since = (when - kFirstDay) % century;
    if (since < seconds{0}) since += century;
    return kFirstDay + since;
}

year_month_day calendarDay(const RegisterTime &t) {
    return year{kCentury + t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)};
}

} // namespace

local_seconds RegisterClock::hostLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    const local_days date{year{parts.tm_year + 1900} / month{static_cast<unsigned>(parts.tm_mon + 1)} /
                          day{static_cast<unsigned>(parts.tm_mday)}};
    return date + hours{parts.tm_hour} + minutes{parts.tm_min} + seconds{parts.tm_sec};
}

RegisterClock::RegisterClock(HostClock host) : host_(std::move(host)) {}

RegisterTime RegisterClock::now() const {
    const local_seconds when = foldedIntoCentury(host_() + offset_);
    const local_days date = floor<days>(when);
    const year_month_day ymd{date};
    const hh_mm_ss<seconds> clock{when - date};
    return {static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(ymd.year()) - kCentury, static_cast<int>(clock.hours().count()),
            static_cast<int>(clock.minutes().count())};
}

bool RegisterClock::set(const RegisterTime &time) {
    if (!isPossible(time)) return false;
    const local_seconds wanted = local_days{calendarDay(time)} + hours{time.hour} + minutes{time.minute};
    offset_ = wanted - host_();
    return true;
}

bool RegisterClock::isPossible(const RegisterTime &t) {
    if (t.year < 0 || t.year > 99 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) return false;
    if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59) return false;
    return calendarDay(t).ok();
}

} // namespace emu
