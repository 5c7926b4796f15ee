// SPDX-License-Identifier: MIT
// zelm ports: which port the register is on, and why a port cannot be
// opened. Lists the serial devices a register could be on with what udev
// knows of them and whether each can be opened now; --probe asks each one
// that can whether the register answers on it; then says how to set up
// what was found.
#include "cli.h"
#include "device_check.h"
#include "port_probe.h"
#include "port_suggestions.h"
#include "serial_devices.h"
#include "status_codes.h"
#include "text_form.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

namespace zelm::cli {

using nlohmann::json;

namespace {

// Holds the options that CLI11 fills in for `zelm ports`; addPortsCommand keeps one shared
// instance alive inside the callback, and runPorts reads it after parsing.
struct PortsOptions {
    std::vector<std::string> devices;
    bool probe = false;
    bool all = false;
    bool onlyNamed = false;
    // In seconds. The default is kDefaultProbeDeadline expressed as a double, and the option's
    // check keeps it between 0.1 and 60. runPorts rounds it to whole milliseconds before probing.
    double timeout = std::chrono::duration<double>(kDefaultProbeDeadline).count();
};

// A candidate and what was learnt of it.
struct Candidate {
    SerialDevice device;
    DeviceCheck check;
    // For a named candidate this stays empty, because decideProbing never looks up who has a named
    // path open.
    std::vector<DeviceUser> users; // for a port found by listing: who else has it open
    std::string notProbed;         // why a usable one is left alone
    // Set only for the candidates that runPorts actually probed. Without --probe, or for a port
    // held back, it stays empty.
    std::optional<ProbeResult> probe;

    // A path reached through a ZELM_COM variable, ZELM_DEVICE or --device has at least one source.
    // decideProbing never holds such a path back, so the user can force a probe by naming it.
    bool named() const { return !device.sources.empty(); }
    bool answered() const { return probe && probe->outcome == ProbeResult::Register; }
};

// Collects the user's paths in this order: the set ZELM_COM<n> variables, then the global device,
// then each --device. Each path carries a label for how it was named, which headline prints later.
std::vector<NamedPath> namedPaths(const Global &global, const PortsOptions &o) {
    std::vector<NamedPath> named = portVariables(environ);
    if (!global.device.empty()) {
        // The global device gets the label ZELM_DEVICE only when it matches that variable's value
        // exactly. In every other case it is labelled --device.
        const char *fromEnvironment = std::getenv("ZELM_DEVICE");
        named.push_back(
            {global.device, fromEnvironment && global.device == fromEnvironment ? "ZELM_DEVICE" : "--device"});
    }
    for (const std::string &path : o.devices) named.push_back({path, "--device"});
    return named;
}

// An empty process name reads "a process (pid 412)". A known name replaces the words "a process".
std::string processText(pid_t pid, const std::string &name) {
    return (name.empty() ? std::string("a process") : name) + " (pid " + std::to_string(pid) + ")";
}

// A port is left alone, though it could be opened, when the user did not
// name it and something other than a register plainly lives there: the
// probe would set the line up for the register and write a poll into it.
void decideProbing(std::vector<Candidate> &candidates) {
    // These two lists run in parallel: watched[i] is the resolved path of owners[i]. deviceUsers
    // returns one list per watched path, and the loop below reads it by the same index.
    std::vector<std::string> watched;
    std::vector<Candidate *> owners;
    for (Candidate &c : candidates) {
        // A port that cannot be opened needs no reason to be skipped, and a named port is always
        // probed. So only usable ports the user did not name are checked here.
        if (c.check.state != DeviceCheck::Usable || c.named()) continue;
        // The console is set aside before the users lookup, so its path is never passed to
        // deviceUsers.
        if (c.device.systemConsole) {
            c.notProbed = "the system console is on it (name it with --device to probe it anyway)";
            continue;
        }
        // The resolved path is used, so a by-id or by-path link is compared with the node that
        // other processes actually have open.
        watched.push_back(c.check.resolved);
        owners.push_back(&c);
    }
    // One lookup covers every watched port at once, rather than one call per port.
    const std::vector<std::vector<DeviceUser>> users = deviceUsers(watched);
    for (std::size_t i = 0; i < owners.size(); ++i) {
        // The full list is kept even when it is empty. candidateText shows every user after the
        // first as "also open in" and candidateJson shows all of them.
        owners[i]->users = users[i];
        if (!users[i].empty())
            owners[i]->notProbed = "open in " + processText(users[i].front().pid, users[i].front().name) +
                                   " (name it with --device to probe it anyway)";
    }
}

// A candidate is probed only when it can be opened and decideProbing gave no reason to leave it
// alone.
bool probeable(const Candidate &c) { return c.check.state == DeviceCheck::Usable && c.notProbed.empty(); }

// Without a probe, any port a register could be on: one that can be opened,
// or that only another program or a missing permission keeps from it.
bool couldBeRegister(const Candidate &c) {
    // Used when there is no probe, and to mark "not probed" in headline. A usable port held back
    // for the console or another program is excluded from the suggestions. A busy or
    // permission-denied port stays in, since those states alone do not rule out a register.
    switch (c.check.state) {
    case DeviceCheck::Usable: return c.notProbed.empty();
    case DeviceCheck::Busy:
    case DeviceCheck::NoPermission: return true;
    default: return false;
    }
}

// %g drops trailing zeros, so 1.5 gives "1.5 s" and 2.0 gives "2 s".
std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", s);
    return text;
}

// When a register answered, the text takes one of three endings: the serial number if one was
// read, "no serial number written yet" if the status says none exists, and otherwise "not read in
// time".
std::string probeText(const ProbeResult &p, double timeout) {
    switch (p.outcome) {
    case ProbeResult::Register: {
        std::string text = "a register answered";
        if (!p.serialNumber.empty()) return text + ", serial number " + p.serialNumber;
        if (p.serialStatus == status::NoSerialNumber) return text + " (no serial number written yet)";
        return text + " (its serial number was not read in time)";
    }
    case ProbeResult::NoAnswer: return "no answer within " + seconds(timeout);
    case ProbeResult::NotRegister:
        return "something answered, but not as a register (" + std::string(statusName(static_cast<Status>(p.status))) +
               ")";
    case ProbeResult::NotOpened:
        return "the driver could not open it (" + std::to_string(p.status) + " " +
               std::string(statusName(static_cast<Status>(p.status))) + ")";
    // Failed, like any outcome not listed above, leaves the switch and reports the probe's error
    // text.
    case ProbeResult::Failed: break;
    }
    return "the probe failed: " + p.error;
}

// --- JSON ---------------------------------------------------------------

json orNull(const std::string &s) { return s.empty() ? json(nullptr) : json(s); }

// Empty strings become JSON null so a consumer can test for absence. The interface count is always
// a number.
json usbJson(const UsbAdapter &u) {
    return {{"vendor_id", u.vendorId},
            {"product_id", u.productId},
            {"manufacturer", orNull(u.manufacturer)},
            {"product", orNull(u.product)},
            {"vendor_name", orNull(u.vendorName)},
            {"product_name", orNull(u.productName)},
            {"serial", orNull(u.serial)},
            {"interface", orNull(u.interfaceNumber)},
            {"interfaces", u.interfaces},
            {"bus_path", orNull(u.busPath)}};
}

// A negative status means the probe got none, and in that case both status fields are omitted. The
// register-only fields appear only when the outcome is Register.
json probeJson(const ProbeResult &p) {
    json j = {{"result", p.word()}};
    if (p.status >= 0) {
        j["status"] = p.status;
        j["status_name"] = std::string(statusName(static_cast<Status>(p.status)));
    }
    if (p.outcome == ProbeResult::Register) {
        j["command"] = p.command;
        j["printer"] = p.printer;
        j["flags"] = p.flags;
        j["serial_number"] = orNull(p.serialNumber);
        if (p.serialStatus >= 0) j["serial_status"] = p.serialStatus;
    }
    if (!p.error.empty()) j["error"] = p.error;
    return j;
}

// Builds one object per candidate with a fixed set of keys. Empty strings, a port of 0 and an
// absent USB adapter, holder or probe all become null. open_elsewhere is always an array, even
// when it is empty.
json candidateJson(const Candidate &c) {
    const SerialDevice &d = c.device;
    const DeviceCheck &k = c.check;
    json users = json::array();
    for (const DeviceUser &u : c.users) users.push_back({{"pid", u.pid}, {"name", u.name}});
    return {
        {"path", d.path},
        {"device", k.resolved},
        {"kernel_name", orNull(d.kernelName)},
        {"sources", d.sources},
        {"listed", d.listed},
        {"port", d.port ? json(d.port) : json(nullptr)},
        {"stable_name", d.stableName()},
        {"by_id", d.byId},
        {"by_path", d.byPath},
        {"links", d.otherLinks},
        {"driver", orNull(d.driver)},
        {"uart", orNull(d.uartName())},
        {"system_console", d.systemConsole},
        {"usb", d.usb ? usbJson(*d.usb) : json(nullptr)},
        {"state", k.word()},
        {"message", k.sentence()},
        {"holder", k.holder ? json{{"pid", k.holder}, {"name", k.holderName}} : json(nullptr)},
        {"group", orNull(k.group)},
        {"open_elsewhere", users},
        {"not_probed", orNull(c.notProbed)},
        {"probe", c.probe ? probeJson(*c.probe) : json(nullptr)},
    };
}

// "for" records which set the suggestions were drawn from: the devices that answered a probe, or
// every port that could be a register. udev_link is null whenever no rule could be made.
json suggestionsJson(const std::vector<Suggestion> &suggestions, bool probed) {
    json list = json::array();
    for (const Suggestion &s : suggestions)
        list.push_back({{"name", s.name},
                        {"device", s.device},
                        {"port", s.port},
                        {"zelm_com", s.portLine},
                        {"udev_rule", orNull(s.udevRule)},
                        {"udev_link", s.udevRule.empty() ? json(nullptr) : json(s.link())},
                        {"no_udev_rule", orNull(s.noRule)}});
    return {{"for", probed ? "registers answered" : "ports a register could be on"},
            {"registers", list},
            {"zelmd", {{"registers", zelmdRegisters(suggestions)}}},
            {"udev_rules_file", kUdevRulesFile}};
}

// --- Text ---------------------------------------------------------------

std::string headline(const Candidate &c, const PortsOptions &o) {
    const SerialDevice &d = c.device;
    std::string line = d.path;
    // Joins the sources with ", ", so a path named twice reads "/dev/ttyUSB0 (ZELM_COM1,
    // --device)".
    if (!d.sources.empty()) {
        std::string sources;
        for (const std::string &s : d.sources) sources += (sources.empty() ? "" : ", ") + s;
        line += " (" + sources + ")";
    }
    // The check's sentence begins with the path: what follows it reads on
    // from the name and its sources.
    const std::string sentence = c.check.sentence();
    // rfind(path, 0) == 0 tests whether the sentence starts with the path. If it does, the rest of
    // the sentence follows the path and its sources directly. If not, the whole sentence follows a
    // colon. "; not probed" is added only under --probe, for a busy or permission-denied port.
    if (c.check.state != DeviceCheck::Usable)
        return line + (sentence.rfind(c.check.path, 0) == 0 ? sentence.substr(c.check.path.size()) : ": " + sentence) +
               (o.probe && couldBeRegister(c) ? "; not probed" : "");
    line += ": usable";
    // A usable port that was held back shows its reason instead of a probe result.
    if (!c.notProbed.empty()) return line + ", not probed: " + c.notProbed;
    if (c.probe) line += ", " + probeText(*c.probe, o.timeout);
    return line;
}

// Prints the headline, then a table of the details, with each table line indented four spaces
// beneath it.
std::string candidateText(const Candidate &c, const PortsOptions &o) {
    const SerialDevice &d = c.device;
    Table t;
    // The device row is shown only when the path was a link to a different node.
    if (c.check.resolved != d.path) t.row("device", c.check.resolved);
    for (const std::string &name : d.byId) t.row("by-id", name);
    for (const std::string &name : d.byPath) t.row("by-path", name);
    for (const std::string &name : d.otherLinks) t.row("link", name);
    if (!d.driver.empty()) t.row("driver", d.driver);
    if (!d.uartName().empty()) t.row("UART", d.uartName());
    if (d.usb) {
        const UsbAdapter &u = *d.usb;
        std::string usb = u.vendorId + ":" + u.productId;
        for (const std::string &part : {u.manufacturer, u.product})
            if (!part.empty()) usb += " " + part;
        usb += u.serial.empty() ? ", no serial number" : ", serial number " + u.serial;
        t.row("USB", usb);
        if (!u.vendorName.empty() || !u.productName.empty())
            t.row("USB ids", u.vendorName + (u.productName.empty() ? "" : ": " + u.productName));
        // The interface row appears only for a multi-interface adapter, for example "1 of 2". With
        // a single interface the number adds nothing.
        if (u.interfaces > 1) t.row("interface", u.interfaceNumber + " of " + std::to_string(u.interfaces));
    }
    if (d.port) t.row("port", std::to_string(d.port));
    // Starts at 1 because headline already names the first user in the not-probed reason.
    for (std::size_t i = 1; i < c.users.size(); ++i)
        t.row("also open in", processText(c.users[i].pid, c.users[i].name));
    std::string text = headline(c, o) + "\n";
    const std::string rows = t.text();
    for (std::size_t at = 0; at < rows.size();) {
        const std::size_t end = rows.find('\n', at);
        text += "    " + rows.substr(at, end - at + 1);
        at = end + 1;
    }
    return text;
}

// Returns nothing when no device was chosen, so the output ends with the device list.
std::string suggestionsText(const std::vector<Suggestion> &suggestions, bool probed) {
    if (suggestions.empty()) return {};
    std::string text = "\n";
    // The heading depends on how the suggestions were chosen: from devices that answered, or from
    // every possible port.
    if (probed)
        text += suggestions.size() == 1 ? "To use the register found:\n" : "To use the registers found:\n";
    else
        text += "If the register is on one of these (zelm ports --probe tells which), set it up so:\n";
    for (const Suggestion &s : suggestions) {
        text += "  " + s.name + " on " + s.device + "\n";
        text += "    programs that open port " + std::to_string(s.port) + ": " + s.portLine + "\n";
        if (s.udevRule.empty())
            text += "    no udev rule: " + s.noRule + "\n";
        else
            text +=
                "    a fixed name, " + s.link() + ", by a line in " + kUdevRulesFile + ":\n      " + s.udevRule + "\n";
    }
    text += "  zelmd's configuration (/etc/zelmd/zelmd.json):\n    " + zelmdRegistersText(suggestions) + "\n";
    return text;
}

int runPorts(const Global &global, const PortsOptions &o) {
    const Output out(global);
    std::vector<Candidate> candidates;
    // --only-named lists only the named paths, and --all adds ports with no UART. The default
    // lists ports that have a UART.
    const Listing listing = o.onlyNamed ? Listing::None : o.all ? Listing::All : Listing::WithUart;
    for (SerialDevice &device : findSerialDevices(namedPaths(global, o), listing)) {
        Candidate c;
        // The check reads device.path, so it must run before the device is moved into the
        // candidate.
        c.check = checkDevice(device.path);
        c.device = std::move(device);
        candidates.push_back(std::move(c));
    }
    // This runs even without --probe, because notProbed also keeps console and in-use ports out of
    // couldBeRegister and the suggestions.
    decideProbing(candidates);

    std::size_t answered = 0;
    if (o.probe) {
        std::vector<std::string> paths;
        std::vector<Candidate *> probed;
        for (Candidate &c : candidates)
            if (probeable(c)) {
                paths.push_back(c.device.path);
                probed.push_back(&c);
            }
        // A timeout of 1.5 s becomes a 1500 ms deadline, shared by all the probes.
        const auto deadline = std::chrono::milliseconds(std::lround(o.timeout * 1000));
        // All probeable paths go to a single call. results[i] is read as the result for probed[i],
        // so the two lists must stay in the same order.
        const std::vector<ProbeResult> results = probeDevices(paths, deadline);
        for (std::size_t i = 0; i < probed.size(); ++i) probed[i]->probe = results[i];
        for (const Candidate &c : candidates) answered += c.answered();
    }

    // With --probe, only devices that answered are suggested. Without it, every device that
    // couldBeRegister accepts is suggested.
    std::vector<const SerialDevice *> chosen;
    for (const Candidate &c : candidates)
        if (o.probe ? c.answered() : couldBeRegister(c)) chosen.push_back(&c.device);
    std::vector<unsigned> portsTaken;
    // Numbers held by set ZELM_COM variables are passed on so that suggest does not give them to
    // another device.
    for (const NamedPath &n : portVariables(environ)) portsTaken.push_back(n.port);
    const std::vector<Suggestion> suggestions = suggest(chosen, portsTaken);

    // Only a probe in which no register answered ends with kNotFound. A plain listing always
    // returns kOk.
    const int code = o.probe && answered == 0 ? kNotFound : kOk;
    if (global.json) {
        json devices = json::array();
        for (const Candidate &c : candidates) devices.push_back(candidateJson(c));
        json result = {{"devices", devices}, {"probed", o.probe}};
        if (o.probe) {
            result["timeout"] = o.timeout;
            result["registers_found"] = answered;
        }
        result["suggestions"] = suggestionsJson(suggestions, o.probe);
        result["exit"] = code;
        out.result(result, "");
    } else {
        std::string text;
        for (const Candidate &c : candidates) text += candidateText(c, o);
        // With no candidates, this message is the only device text, followed by nothing, since
        // suggestionsText returns empty for no suggestions.
        if (candidates.empty())
            text = o.onlyNamed ? "No device named (--device PATH, ZELM_COM<n>).\n"
                               : "No serial devices found (--all adds serial ports with no UART behind them, "
                                 "--device PATH any device).\n";
        text += suggestionsText(suggestions, o.probe);
        out.result(json(), text);
    }
    // The note goes to stderr, so JSON on stdout stays parseable. It says, for example, "0 of 3
    // devices probed", counting only candidates that carry a probe result.
    if (code == kNotFound) {
        const auto probed =
            std::count_if(candidates.begin(), candidates.end(), [](const Candidate &c) { return c.probe.has_value(); });
        std::cerr << "zelm: no register answered (" << probed << " of " << candidates.size() << " devices probed)\n";
    }
    return code;
}

} // namespace

// The options live in a shared_ptr captured by the callback, so they outlive this function. global
// and exitCode are captured by reference and must outlive parsing.
void addPortsCommand(CLI::App &app, Global &global, int &exitCode) {
    const auto o = std::make_shared<PortsOptions>();
    auto *ports = app.add_subcommand("ports", "Lists the serial devices a register could be on, says why one cannot "
                                              "be opened, and with --probe which ones a register answers on");
    ports
        ->add_option("-d,--device", o->devices,
                     "Also this device, such as an emulator's pseudo-terminal (repeatable); every ZELM_COM<n> "
                     "that is set is added too")
        ->type_name("PATH");
    auto *probe = ports->add_flag("--probe", o->probe,
                                  "Send each device that can be opened one status poll, all at once, and say which "
                                  "answer as the register; exit 5 when none does");
    // needs(probe) makes CLI11 reject --timeout unless --probe is given too.
    ports->add_option("--timeout", o->timeout, "How long each probe may take, in seconds (default 1.5)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.1, 60.0))
        ->needs(probe);
    auto *all = ports->add_flag("--all", o->all, "Also list serial ports that have no UART behind them");
    // excludes(all) makes CLI11 reject --only-named together with --all, since one listing setting
    // cannot satisfy both.
    ports
        ->add_flag("--only-named", o->onlyNamed,
                   "Only the devices named by --device, ZELM_COM<n> and ZELM_DEVICE: the machine's own are "
                   "neither listed nor probed")
        ->excludes(all);
    ports->callback([&, o] { exitCode = runPorts(global, *o); });
}

} // namespace zelm::cli
