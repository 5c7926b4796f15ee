// SPDX-License-Identifier: MIT
#include "port_suggestions.h"

#include <algorithm>
#include <cctype>

namespace zelm::cli {

namespace {

// udev compares a rule's values as shell patterns between double quotes:
// a value with a quote, a backslash, a pattern character or a byte that is
// not printable ASCII cannot be matched literally.
bool literalInRule(const std::string &value) {
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7f && std::string_view("\"\\*?[]|").find(c) == std::string_view::npos;
    });
}

std::string match(const std::string &key, const std::string &value) { return key + "==\"" + value + "\", "; }

// As a shell reads it back: quoted only when it has to be, as the line is
// meant to be read and pasted.
std::string shellWord(const std::string &word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("/._-:+,@%=").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::string udevRule(const SerialDevice &device, const std::string &linkName, std::string &why) {
    std::string rule = match("SUBSYSTEM", "tty");
    if (device.usb) {
        const UsbAdapter &usb = *device.usb;
        if (!literalInRule(usb.vendorId) || !literalInRule(usb.productId)) {
            why = "the adapter gives no vendor and product ids";
            return {};
        }
        rule += match("ATTRS{idVendor}", usb.vendorId) + match("ATTRS{idProduct}", usb.productId);
        // Every match on ATTRS and KERNELS must hold on one device up the
        // tree, the USB device here. Without a serial number the adapter
        // is told from another of its model by where it is plugged in.
        if (literalInRule(usb.serial))
            rule += match("ATTRS{serial}", usb.serial);
        else if (literalInRule(usb.busPath))
            rule += match("KERNELS", usb.busPath);
        else {
            why = "the adapter has no serial number and no place on the bus to tell it by";
            return {};
        }
        // An adapter with several ports has one serial number for all; the
        // interface is on another device up the tree, so it comes from
        // udev's serial rules rather than from ATTRS.
        if (usb.interfaces > 1 && literalInRule(usb.interfaceNumber))
            rule += match("ENV{ID_USB_INTERFACE_NUM}", usb.interfaceNumber);
    } else if (!device.kernelName.empty() && literalInRule(device.kernelName)) {
        // A port of the machine's own keeps its kernel name.
        rule += match("KERNEL", device.kernelName);
    } else {
        why = "udev knows no device here to match (a pseudo-terminal comes and goes with its program)";
        return {};
    }
    return rule + "SYMLINK+=\"" + linkName + "\", GROUP=\"dialout\", MODE=\"0660\"";
}

std::vector<Suggestion> suggest(const std::vector<const SerialDevice *> &devices,
                                const std::vector<unsigned> &portsTaken) {
    std::vector<unsigned> taken = portsTaken;
    for (const SerialDevice *d : devices)
        if (d->port != 0) taken.push_back(d->port);
    unsigned next = 1;
    std::vector<Suggestion> suggestions;
    for (const SerialDevice *d : devices) {
        Suggestion s;
        s.name = "register" + std::to_string(suggestions.size() + 1);
        s.device = d->stableName();
        s.port = d->port;
        if (s.port == 0) {
            while (std::find(taken.begin(), taken.end(), next) != taken.end()) ++next;
            s.port = next;
            taken.push_back(next);
        }
        s.portLine = "export ZELM_COM" + std::to_string(s.port) + "=" + shellWord(s.device);
        s.udevRule = udevRule(*d, "zelm-" + s.name, s.noRule);
        suggestions.push_back(std::move(s));
    }
    return suggestions;
}

nlohmann::json zelmdRegisters(const std::vector<Suggestion> &suggestions) {
    nlohmann::json registers = nlohmann::json::array();
    for (const Suggestion &s : suggestions) registers.push_back({{"name", s.name}, {"device", s.device}});
    return registers;
}

std::string zelmdRegistersText(const std::vector<Suggestion> &suggestions) {
    std::string entries;
    for (const Suggestion &s : suggestions) {
        const auto quoted = [](const std::string &value) {
            return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        };
        entries += (entries.empty() ? "{" : ", {") + std::string("\"name\": ") + quoted(s.name) +
                   ", \"device\": " + quoted(s.device) + "}";
    }
    return "\"registers\": [" + entries + "]";
}

} // namespace zelm::cli
