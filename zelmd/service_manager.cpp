// SPDX-License-Identifier: MIT
#include "service_manager.h"

#include <systemd/sd-daemon.h>

namespace zelmd {

void notifyReady(const std::string &status) { sd_notifyf(0, "READY=1\nSTATUS=%s", status.c_str()); }

void notifyStatus(const std::string &status) { sd_notifyf(0, "STATUS=%s", status.c_str()); }

void notifyStopping() { sd_notify(0, "STOPPING=1"); }

std::chrono::microseconds watchdogInterval() {
    uint64_t usec = 0;
    // A positive result means the unit has a watchdog and usec holds its interval; zero (no
    // watchdog) or a negative error both give a zero interval.
    return sd_watchdog_enabled(0, &usec) > 0 ? std::chrono::microseconds(usec) : std::chrono::microseconds(0);
}

// Each call resets systemd's watchdog timer, so it must be sent again within every interval that
// watchdogInterval reports.
void notifyWatchdog() { sd_notify(0, "WATCHDOG=1"); }

} // namespace zelmd
