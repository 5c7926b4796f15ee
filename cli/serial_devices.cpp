// SPDX-License-Identifier: MIT
#include "serial_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace zelm::cli {

namespace {

struct UdevFree {
    void operator()(udev *u) const { udev_unref(u); }
    void operator()(udev_device *d) const { udev_device_unref(d); }
    void operator()(udev_enumerate *e) const { udev_enumerate_unref(e); }
    void operator()(udev_hwdb *h) const { udev_hwdb_unref(h); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevFree>;

std::string text(const char *value) { return value ? std::string(value) : std::string(); }

std::string trimmed(std::string s) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
    s.erase(std::find_if_not(s.rbegin(), s.rend(), blank).base(), s.end());
    return s;
}

std::string attribute(udev_device *d, const char *name) {
    return trimmed(text(udev_device_get_sysattr_value(d, name)));
}

std::string resolvedPath(const std::string &path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

dev_t characterDevice(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) ? st.st_rdev : 0;
}

// "ttyS10" after "ttyS9": the name's stem, then its number.
bool naturalLess(const std::string &a, const std::string &b) {
    const auto split = [](const std::string &s) {
        std::size_t digits = s.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) --digits;
        const long number = digits < s.size() ? std::strtol(s.c_str() + digits, nullptr, 10) : -1;
        return std::make_pair(s.substr(0, digits), number);
    };
    return split(a) < split(b);
}

// The links in a folder of /dev/serial, by the device they lead to. Read
// from the folder itself, as the udev database that also lists them is
// missing where udevd does not run.
std::multimap<dev_t, std::string> linksIn(const std::string &folder) {
    std::multimap<dev_t, std::string> links;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return links;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string link = folder + "/" + entry->d_name;
        if (const dev_t number = characterDevice(link)) links.emplace(number, link);
    }
    closedir(dir);
    return links;
}

// What the kernel's serial core says of the UART behind a port: the
// attribute where the port has it, else the port's own answer (an open
// without waiting for a carrier, which the attribute spares).
int uartType(udev_device *tty, const std::string &node) {
    const std::string type = attribute(tty, "type");
    if (!type.empty()) return std::atoi(type.c_str());
    const std::string name = text(udev_device_get_sysname(tty));
    if (name.rfind("ttyS", 0) != 0) return -1;
    const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    serial_struct serial{};
    const int result = ioctl(fd, TIOCGSERIAL, &serial) == 0 ? serial.type : -1;
    ::close(fd);
    return result;
}

class Udev {
public:
    Udev() : udev_(udev_new()) {
        if (!udev_) return;
        hwdb_.reset(udev_hwdb_new(udev_.get()));
        UdevPtr<udev_device> console(udev_device_new_from_subsystem_sysname(udev_.get(), "tty", "console"));
        if (console) {
            std::istringstream active(attribute(console.get(), "active"));
            for (std::string name; active >> name;) consoles_.push_back(name);
        }
        byId_ = linksIn("/dev/serial/by-id");
        byPath_ = linksIn("/dev/serial/by-path");
    }

    bool ok() const { return udev_ != nullptr; }

    // Every terminal with a device behind it: virtual terminals, the
    // console and pseudo-terminals have none.
    std::vector<SerialDevice> list(Listing listing) {
        std::vector<SerialDevice> found;
        UdevPtr<udev_enumerate> e(udev_enumerate_new(udev_.get()));
        if (!e) return found;
        udev_enumerate_add_match_subsystem(e.get(), "tty");
        udev_enumerate_scan_devices(e.get());
        udev_list_entry *entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
            UdevPtr<udev_device> tty(udev_device_new_from_syspath(udev_.get(), udev_list_entry_get_name(entry)));
            if (!tty) continue;
            std::optional<SerialDevice> device = describe(tty.get());
            // A serial-core port that no UART answers to: the kernel keeps
            // a number of ttyS ports whether or not the machine has them.
            if (!device || (listing != Listing::All && device->uartType == PORT_UNKNOWN)) continue;
            device->listed = true;
            found.push_back(std::move(*device));
        }
        std::sort(found.begin(), found.end(),
                  [](const SerialDevice &a, const SerialDevice &b) { return naturalLess(a.kernelName, b.kernelName); });
        return found;
    }

    // A named character device, when udev knows it as a terminal with a
    // device behind it.
    std::optional<SerialDevice> byNumber(dev_t number) {
        UdevPtr<udev_device> d(udev_device_new_from_devnum(udev_.get(), 'c', number));
        if (!d || text(udev_device_get_subsystem(d.get())) != "tty") return std::nullopt;
        return describe(d.get());
    }

private:
    std::optional<SerialDevice> describe(udev_device *tty) {
        udev_device *parent = udev_device_get_parent(tty);
        const char *node = udev_device_get_devnode(tty);
        if (!parent || !node) return std::nullopt;
        SerialDevice s;
        s.path = s.node = node;
        s.number = udev_device_get_devnum(tty);
        s.kernelName = text(udev_device_get_sysname(tty));
        // The serial core's own layers (its "port" and "ctrl" devices since
        // Linux 6.5) sit between a port and the driver of its hardware.
        for (udev_device *p = parent; p && s.driver.empty(); p = udev_device_get_parent(p))
            if (text(udev_device_get_subsystem(p)) != "serial-base") s.driver = text(udev_device_get_driver(p));
        s.uartType = uartType(tty, s.node);
        s.systemConsole = std::find(consoles_.begin(), consoles_.end(), s.kernelName) != consoles_.end();
        s.usb = usbAdapter(tty);
        links(tty, s);
        return s;
    }

    std::optional<UsbAdapter> usbAdapter(udev_device *tty) {
        udev_device *usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
        if (!usb) return std::nullopt;
        UsbAdapter a;
        a.vendorId = attribute(usb, "idVendor");
        a.productId = attribute(usb, "idProduct");
        a.manufacturer = attribute(usb, "manufacturer");
        a.product = attribute(usb, "product");
        a.serial = attribute(usb, "serial");
        a.busPath = text(udev_device_get_sysname(usb));
        a.interfaces = static_cast<unsigned>(std::max(1, std::atoi(attribute(usb, "bNumInterfaces").c_str())));
        if (udev_device *interface = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_interface"))
            a.interfaceNumber = attribute(interface, "bInterfaceNumber");
        // The names udevd put in its database, else the hardware database's
        // own answer for the ids.
        a.vendorName = text(udev_device_get_property_value(tty, "ID_VENDOR_FROM_DATABASE"));
        a.productName = text(udev_device_get_property_value(tty, "ID_MODEL_FROM_DATABASE"));
        if (hwdb_ && a.vendorName.empty() && !a.vendorId.empty()) {
            std::string modalias = "usb:v" + a.vendorId + "p" + a.productId;
            std::transform(modalias.begin() + 5, modalias.end(), modalias.begin() + 5,
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            udev_list_entry *entry;
            udev_list_entry_foreach(entry, udev_hwdb_get_properties_list_entry(hwdb_.get(), modalias.c_str(), 0)) {
                const std::string key = text(udev_list_entry_get_name(entry));
                if (key == "ID_VENDOR_FROM_DATABASE") a.vendorName = text(udev_list_entry_get_value(entry));
                if (key == "ID_MODEL_FROM_DATABASE") a.productName = text(udev_list_entry_get_value(entry));
            }
        }
        return a;
    }

    void links(udev_device *tty, SerialDevice &s) {
        udev_list_entry *entry;
        udev_list_entry_foreach(entry, udev_device_get_devlinks_list_entry(tty)) {
            const std::string link = text(udev_list_entry_get_name(entry));
            if (link.rfind("/dev/serial/by-id/", 0) == 0)
                s.byId.push_back(link);
            else if (link.rfind("/dev/serial/by-path/", 0) == 0)
                s.byPath.push_back(link);
            else
                s.otherLinks.push_back(link);
        }
        for (const auto &[folder, names] : {std::pair{&byId_, &s.byId}, std::pair{&byPath_, &s.byPath}}) {
            const auto [from, to] = folder->equal_range(s.number);
            for (auto it = from; it != to; ++it) names->push_back(it->second);
            std::sort(names->begin(), names->end());
            names->erase(std::unique(names->begin(), names->end()), names->end());
        }
    }

    UdevPtr<udev> udev_;
    UdevPtr<udev_hwdb> hwdb_;
    std::vector<std::string> consoles_;
    std::multimap<dev_t, std::string> byId_, byPath_;
};

// A path named for a device udev has no record of: a pseudo-terminal, a
// file, a path that leads nowhere. It keeps the name it was given, which
// is how the user will go on naming it (an emulator's link, not the
// pseudo-terminal it leads to today).
SerialDevice plainDevice(const std::string &path) {
    SerialDevice s;
    s.path = path;
    s.node = resolvedPath(path);
    s.number = characterDevice(path);
    return s;
}

bool sameDevice(const SerialDevice &s, const std::string &node, dev_t number) {
    return number != 0 ? s.number == number : s.node == node;
}

// Port n opens /dev/ttyS<n-1> unless ZELM_COM<n> names another device.
void numberSerialPorts(std::vector<SerialDevice> &devices, const std::vector<NamedPath> &named) {
    for (SerialDevice &s : devices) {
        if (s.port != 0 || s.kernelName.rfind("ttyS", 0) != 0 || s.kernelName.size() == 4) continue;
        char *end = nullptr;
        const unsigned long index = std::strtoul(s.kernelName.c_str() + 4, &end, 10);
        if (*end != '\0' || index >= 255) continue;
        const unsigned port = static_cast<unsigned>(index) + 1;
        const bool taken = std::any_of(named.begin(), named.end(), [&](const NamedPath &n) { return n.port == port; });
        if (!taken) s.port = port;
    }
}

} // namespace

std::string SerialDevice::stableName() const {
    // Two adapters of one model without serial numbers share a by-id name;
    // their place on the bus tells them apart.
    const bool idAmbiguous = usb && usb->serial.empty();
    if (!byId.empty() && !idAmbiguous) return byId.front();
    if (!byPath.empty()) return byPath.front();
    if (!byId.empty()) return byId.front();
    return path;
}

std::string SerialDevice::uartName() const {
    static const char *const kNames[] = {"no UART", "8250",  "16450",    "16550",  "16550A", "Cirrus", "16650",
                                         "16650V2", "16750", "Startech", "16C950", "16654",  "16850",  "RSA"};
    if (uartType < 0) return {};
    if (uartType < static_cast<int>(std::size(kNames))) return kNames[uartType];
    return "type " + std::to_string(uartType);
}

std::vector<NamedPath> portVariables(const char *const *environment) {
    std::vector<NamedPath> ports;
    static constexpr std::string_view kPrefix = "ZELM_COM";
    for (const char *const *entry = environment; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        if (variable.substr(0, kPrefix.size()) != kPrefix) continue;
        const std::size_t equals = variable.find('=');
        const std::string_view digits = variable.substr(kPrefix.size(), equals - kPrefix.size());
        if (equals == std::string_view::npos || digits.empty() || digits.size() > 3 || digits.front() == '0' ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        const unsigned port = static_cast<unsigned>(std::stoul(std::string(digits)));
        const std::string_view value = variable.substr(equals + 1);
        if (port > 255 || value.empty()) continue;
        ports.push_back({std::string(value), "ZELM_COM" + std::to_string(port), port});
    }
    std::sort(ports.begin(), ports.end(), [](const NamedPath &a, const NamedPath &b) { return a.port < b.port; });
    return ports;
}

std::vector<SerialDevice> findSerialDevices(const std::vector<NamedPath> &named, Listing listing) {
    Udev udev;
    std::vector<SerialDevice> devices;
    if (udev.ok() && listing != Listing::None) devices = udev.list(listing);
    for (const NamedPath &n : named) {
        const std::string node = resolvedPath(n.path);
        const dev_t number = characterDevice(n.path);
        auto known = std::find_if(devices.begin(), devices.end(),
                                  [&](const SerialDevice &s) { return sameDevice(s, node, number); });
        if (known == devices.end()) {
            std::optional<SerialDevice> described = number != 0 && udev.ok() ? udev.byNumber(number) : std::nullopt;
            devices.push_back(described ? *described : plainDevice(n.path));
            known = devices.end() - 1;
        }
        if (std::find(known->sources.begin(), known->sources.end(), n.source) == known->sources.end())
            known->sources.push_back(n.source);
        if (n.port != 0 && known->port == 0) known->port = n.port;
    }
    numberSerialPorts(devices, named);
    return devices;
}

} // namespace zelm::cli
