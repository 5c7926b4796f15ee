/* SPDX-License-Identifier: MIT */
// What the service tells systemd: that it is ready, that it stops, and,
// when the unit asks for a watchdog, that it is still alive. Outside
// systemd every call does nothing.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace zelmd {

void notifyReady(const std::string &status);
void notifyStatus(const std::string &status);
void notifyStopping();

// The watchdog's interval set by the unit, or zero when there is none.
std::chrono::microseconds watchdogInterval();
void notifyWatchdog();

} // namespace zelmd
