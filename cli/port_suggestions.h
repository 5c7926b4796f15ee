/* SPDX-License-Identifier: MIT */
// What would use a register once its device is known: the ZELM_COM<n>
// line for programs that open a port by number, the service's "registers"
// entry, and a udev rule that gives the device a fixed name of our own.
#pragma once

#include "serial_devices.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zelm::cli {

// Where the udev rule is meant to go: after udev's own serial rules, whose
// properties (the USB interface's number) it may match on.
inline constexpr const char *kUdevRulesFile = "/etc/udev/rules.d/99-zelm-register.rules";

struct Suggestion {
    std::string name;     // "register1": the service's name for it, and its fixed link's
    std::string device;   // the name to set things up with (SerialDevice::stableName)
    unsigned port = 0;    // n of ZELM_COM<n>
    std::string portLine; // "export ZELM_COM1=/dev/serial/by-id/..."
    std::string udevRule; // one line; empty when no rule can pick the device out
    std::string noRule;   // then why not
    std::string link() const { return "/dev/zelm-" + name; }
};

// Suggestions for `devices`, in their order: register1, register2, ...
// A device opened by a port number already (ZELM_COM<n>, or /dev/ttyS<n-1>)
// keeps it; the others take the lowest numbers that neither a set ZELM_COM
// variable (`portsTaken`) nor another of the devices holds.
std::vector<Suggestion> suggest(const std::vector<const SerialDevice *> &devices,
                                const std::vector<unsigned> &portsTaken);

// The rule that gives `device` the link /dev/<linkName>, with the group and
// mode that let the till's user open it; empty, with `why` set, when nothing
// about the device tells it apart from another.
std::string udevRule(const SerialDevice &device, const std::string &linkName, std::string &why);

// The service's "registers" array for the suggestions.
nlohmann::json zelmdRegisters(const std::vector<Suggestion> &suggestions);
// The same as it is written into the service's configuration file:
// "registers": [{"name": "register1", "device": "/dev/..."}]
std::string zelmdRegistersText(const std::vector<Suggestion> &suggestions);

} // namespace zelm::cli
