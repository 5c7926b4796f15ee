// SPDX-License-Identifier: MIT
#include "cli.h"
#include "device_check.h"

#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <unistd.h>

namespace zelm::cli {

namespace {

// The state folder follows XDG_STATE_HOME, then HOME, and falls back to a folder under /tmp named
// by the numeric user id only when neither is set; a variable that is set but empty counts as
// unset.
std::string stateFolder() {
    if (const char *state = std::getenv("XDG_STATE_HOME"); state && *state) return std::string(state) + "/zelm";
    if (const char *home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/zelm";
    return "/tmp/zelm-" + std::to_string(getuid());
}

// A file name for a device or port: "dev-serial-by-id-usb-...", "port1".
std::string registerName(const Global &global) {
    if (global.device.empty()) return "port" + std::to_string(global.port);
    std::string name;
    for (const char c : global.device) {
        // Each run of other characters becomes a single '-', and none is put at the start, so
        // "/dev/serial/by-id/usb-x" gives "dev-serial-by-id-usb-x".
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
        if (plain)
            name += c;
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    // A path with no plain character at all, such as "///", still gets a usable file name.
    return name.empty() ? "device" : name;
}

// The device a port number opens, as the driver finds it.
std::string portDevice(unsigned int port) {
    const std::string variable = "ZELM_COM" + std::to_string(port);
    // A set, non-empty ZELM_COMn names the device for port n; otherwise port n is /dev/ttyS(n-1),
    // so port 1 is /dev/ttyS0.
    if (const char *path = std::getenv(variable.c_str()); path && *path) return path;
    return "/dev/ttyS" + std::to_string(port - 1);
}

} // namespace

// CLI11 fills the password from ZELM_ADMIN_PASSWORD when the option is not given; the option is
// returned so callers can set more on it.
CLI::Option *addAdminPasswordOption(CLI::App *command, std::string &password) {
    return command
        ->add_option("--admin-password", password, "The administrator's password; default $ZELM_ADMIN_PASSWORD")
        ->envname("ZELM_ADMIN_PASSWORD");
}

// For example, port 1 with HOME set and XDG_STATE_HOME unset gives
// $HOME/.local/state/zelm/port1.state.
std::string defaultStateFile(const Global &global) { return stateFolder() + "/" + registerName(global) + ".state"; }

bool Session::open(const Global &global, const Output &out, bool withStateFile) {
    // The path is resolved here only to check it and to name it in messages; the driver gets the
    // device and port as given.
    const std::string device = global.device.empty() ? portDevice(global.port) : global.device;
    where_ = global.device.empty() ? "port " + std::to_string(global.port) + " (" + device + ")" : device;
    const DeviceCheck check = checkDevice(device);
    if (check.state != DeviceCheck::Usable) {
        exit_ = out.fail(kNoRegister, check.sentence());
        return false;
    }
    // Set before the open so the driver sees it; a --trace value replaces one already in the
    // environment.
    if (!global.trace.empty()) setenv("ZELM_TRACE", global.trace.c_str(), 1);

    zelm::Till::Options options;
    options.device = global.device;
    options.port = global.port;
    if (withStateFile) {
        options.stateFile = global.stateFile.empty() ? defaultStateFile(global) : global.stateFile;
        std::error_code ignored;
        // The folder is made before the open so the state file can be written in it; failing to
        // make it does not stop the open here.
        std::filesystem::create_directories(std::filesystem::path(options.stateFile).parent_path(), ignored);
        options.syncStateFile = true;
        stateFile_ = options.stateFile;
    }
    const zelm::Outcome opened = till_.open(options);
    if (opened.done()) return true;
    // An unknown outcome means no answer came; other failures carry their own text.
    exit_ = out.fail(kNoRegister, where_ + ": " + (opened.unknown() ? "the register does not answer" : opened.text()));
    return false;
}

} // namespace zelm::cli
