/* SPDX-License-Identifier: MIT */
// The serial devices a register could be on: the machine's serial ports and
// USB serial adapters as udev lists them, and the paths the user names
// (--device, ZELM_COM<n>), such as an emulator's pseudo-terminal. What is
// known of each comes from udev, also where udevd is not running (a
// container): then from the devices' attributes and the /dev/serial links.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zelm::cli {

// A USB serial adapter as it describes itself and as the hardware database
// names its ids.
struct UsbAdapter {
    std::string vendorId, productId;     // four hex digits each, as the kernel gives them: "0403", "6001"
    std::string manufacturer, product;   // the adapter's own strings, when it has them
    std::string vendorName, productName; // the hardware database's names, when it is there and knows the ids
    std::string serial;                  // empty when the adapter has none
    std::string interfaceNumber;         // the USB interface the port is on: "00"
    unsigned interfaces = 1;             // how many the adapter has: several ports share its serial number
    std::string busPath;                 // where it is plugged in, as the kernel names it: "1-1.4"
};

struct SerialDevice {
    std::string path;                      // as listed (the device node) or as named
    std::string node;                      // the device behind it, symlinks resolved
    dev_t number = 0;                      // its device number; 0 when it is not a character device
    std::string kernelName;                // "ttyUSB0"; empty when udev does not know it (a pseudo-terminal, a file)
    std::vector<std::string> byId, byPath; // the stable names under /dev/serial
    std::vector<std::string> otherLinks;   // other links udev made, such as a rule's fixed name
    std::string driver;                    // the kernel driver behind it: ftdi_sio, cdc_acm, serial, ...
    std::optional<UsbAdapter> usb;
    int uartType = -1;                // ports of the kernel's serial core: PORT_* of <linux/serial.h>; -1 not known
    bool systemConsole = false;       // the kernel's console is on it
    bool listed = false;              // found by listing, not only named
    std::vector<std::string> sources; // how the user named it: "--device", "ZELM_COM2", "ZELM_DEVICE"
    unsigned port = 0;                // the port number that opens it: n of ZELM_COM<n>, or of /dev/ttyS<n-1>; 0 none

    // The name to set a program up with: one that stays with the adapter
    // across plugging and boots, else the path itself.
    std::string stableName() const;
    // "16550A", "no UART", "type 42"; empty when not known.
    std::string uartName() const;
};

// A path the user named, and how.
struct NamedPath {
    std::string path;
    std::string source; // "--device", "ZELM_COM2", ...
    unsigned port = 0;  // n for ZELM_COM<n>
};

// The variables ZELM_COM<n> (n from 1 to 255) that are set and not empty,
// by n, from an environment as `environ` holds it.
std::vector<NamedPath> portVariables(const char *const *environment);

// Which of the machine's own devices are listed besides the named ones.
enum class Listing {
    None,     // only the named paths
    WithUart, // terminals with a device behind them, but no serial-core port without a UART
    All,      // every terminal with a device behind it
};

// The candidates: the machine's terminals as udev lists them, then the
// named paths; one record per device, however many ways it was found or
// named.
std::vector<SerialDevice> findSerialDevices(const std::vector<NamedPath> &named, Listing listing);

} // namespace zelm::cli
