// SPDX-License-Identifier: MIT
// What zelm ports suggests for a register's device: a udev rule that picks
// out that one port and no other, a ZELM_COM line a shell reads back as
// written, port numbers that clash with none already set, and the service's
// configuration.
#include "port_suggestions.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace zelm::cli {
namespace {

SerialDevice usb(const std::string &serial, unsigned interfaces = 1, const std::string &interface = "00") {
    SerialDevice d;
    d.path = d.node = "/dev/ttyUSB0";
    d.kernelName = "ttyUSB0";
    d.driver = "ftdi_sio";
    UsbAdapter a;
    a.vendorId = "0403";
    a.productId = "6001";
    a.serial = serial;
    a.interfaces = interfaces;
    a.interfaceNumber = interface;
    a.busPath = "1-1.4";
    d.usb = a;
    return d;
}

SerialDevice port(const std::string &kernelName) {
    SerialDevice d;
    d.path = d.node = "/dev/" + kernelName;
    d.kernelName = kernelName;
    return d;
}

SerialDevice pseudoTerminal(const std::string &path) {
    SerialDevice d;
    d.path = path;
    d.node = "/dev/pts/4";
    return d;
}

struct RuleCase {
    const char *name;
    SerialDevice device;
    const char *rule; // "" when none
    const char *why;  // a word of the reason when none
};

// A failing case is named by its name, not its bytes.
void PrintTo(const RuleCase &c, std::ostream *os) { *os << c.name; }

class UdevRule : public testing::TestWithParam<RuleCase> {};

TEST_P(UdevRule, PicksOutTheOnePort) {
    const RuleCase &c = GetParam();
    std::string why;
    EXPECT_EQ(udevRule(c.device, "zelm-register1", why), c.rule);
    if (*c.rule == '\0')
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    else
        EXPECT_EQ(why, "");
}

SerialDevice withoutIds() {
    SerialDevice d = usb("A50285BI");
    d.usb->vendorId.clear();
    return d;
}

SerialDevice nowhere() {
    SerialDevice d = usb("");
    d.usb->busPath.clear();
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    ports, UdevRule,
    testing::Values(
        RuleCase{
            "adapter_by_its_serial_number", usb("A50285BI"),
            R"(SUBSYSTEM=="tty", ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", ATTRS{serial}=="A50285BI", SYMLINK+="zelm-register1", GROUP="dialout", MODE="0660")",
            ""},
        // Two adapters of one model without serial numbers: the USB port
        // it is plugged into tells them apart.
        RuleCase{
            "adapter_without_serial_by_its_place", usb(""),
            R"(SUBSYSTEM=="tty", ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", KERNELS=="1-1.4", SYMLINK+="zelm-register1", GROUP="dialout", MODE="0660")",
            ""},
        // A serial number udev would read as a pattern, or cannot quote.
        RuleCase{
            "serial_with_a_pattern_character", usb("AB*12"),
            R"(SUBSYSTEM=="tty", ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", KERNELS=="1-1.4", SYMLINK+="zelm-register1", GROUP="dialout", MODE="0660")",
            ""},
        RuleCase{
            "serial_with_a_quote", usb("AB\"12"),
            R"(SUBSYSTEM=="tty", ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", KERNELS=="1-1.4", SYMLINK+="zelm-register1", GROUP="dialout", MODE="0660")",
            ""},
        // The second port of a two-port adapter: one serial number for both.
        RuleCase{
            "second_port_of_a_two_port_adapter", usb("FT2232X", 2, "01"),
            R"(SUBSYSTEM=="tty", ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", ATTRS{serial}=="FT2232X", ENV{ID_USB_INTERFACE_NUM}=="01", SYMLINK+="zelm-register1", GROUP="dialout", MODE="0660")",
            ""},
        RuleCase{"machine_port_by_kernel_name", port("ttyS1"),
                 R"(SUBSYSTEM=="tty", KERNEL=="ttyS1", SYMLINK+="zelm-register1", GROUP="dialout", MODE="0660")", ""},
        RuleCase{"pseudo_terminal_has_none", pseudoTerminal("/tmp/register.tty"), "", "pseudo-terminal"},
        RuleCase{"adapter_without_ids_has_none", withoutIds(), "", "ids"},
        RuleCase{"adapter_without_serial_or_place_has_none", nowhere(), "", "serial number"}),
    zelmtest::byName);

// Runs the suggested line in a shell and gives back what it set.
std::string exportedBy(const std::string &line, unsigned port) {
    const std::string variable = "ZELM_COM" + std::to_string(port);
    const std::string script = line + "; printf %s \"$" + variable + "\"";
    std::string quoted = "'";
    for (const char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    FILE *shell = popen(("/bin/sh -c " + quoted + "'").c_str(), "r");
    if (!shell) return "(no shell)";
    std::string out;
    char buffer[256];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, shell)) out.append(buffer, n);
    pclose(shell);
    return out;
}

TEST(ports, PortLinesReadBackAsTheDevice) {
    for (const std::string path : {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                                   "/tmp/my register.tty", "/tmp/o'clock.tty", "/tmp/$HOME;rm -rf x.tty"}) {
        const SerialDevice d = pseudoTerminal(path);
        const std::vector<Suggestion> s = suggest({&d}, {});
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(exportedBy(s[0].portLine, s[0].port), path) << s[0].portLine;
    }
    // A plain name stays as it is, to be read and pasted.
    const SerialDevice plain = pseudoTerminal("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
    EXPECT_EQ(suggest({&plain}, {})[0].portLine,
              "export ZELM_COM1=/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
}

TEST(ports, NumbersKeepTheirPortAndTakeNoneSetAlready) {
    SerialDevice fromVariable = pseudoTerminal("/tmp/a.tty");
    fromVariable.port = 3; // ZELM_COM3 names it
    SerialDevice machinePort = port("ttyS0");
    machinePort.port = 1; // port 1 opens it with ZELM_COM1 unset
    const SerialDevice adapter = usb("A50285BI");
    const SerialDevice another = pseudoTerminal("/tmp/b.tty");
    // ZELM_COM2 and ZELM_COM3 are set.
    const std::vector<Suggestion> s = suggest({&fromVariable, &adapter, &machinePort, &another}, {2, 3});
    ASSERT_EQ(s.size(), 4u);
    const std::vector<std::pair<std::string, unsigned>> expected = {
        {"register1", 3}, {"register2", 4}, {"register3", 1}, {"register4", 5}};
    for (std::size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(s[i].name, expected[i].first);
        EXPECT_EQ(s[i].port, expected[i].second) << s[i].name;
    }
    EXPECT_EQ(s[0].portLine, "export ZELM_COM3=/tmp/a.tty");
    EXPECT_EQ(s[2].portLine, "export ZELM_COM1=/dev/ttyS0");
    EXPECT_EQ(s[1].link(), "/dev/zelm-register2");
    EXPECT_NE(s[1].udevRule.find("SYMLINK+=\"zelm-register2\""), std::string::npos);
}

TEST(ports, TheServiceConfigurationNamesEachRegisterByItsStableName) {
    SerialDevice adapter = usb("A50285BI");
    adapter.byId = {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};
    const SerialDevice emulated = pseudoTerminal("/tmp/a \"b\".tty");
    const std::vector<Suggestion> s = suggest({&adapter, &emulated}, {});
    const std::string text = zelmdRegistersText(s);
    EXPECT_EQ(
        text,
        R"("registers": [{"name": "register1", "device": "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"}, {"name": "register2", "device": "/tmp/a \"b\".tty"}])");
    // Pasted into the file, it is the same JSON as the document's.
    EXPECT_EQ(nlohmann::json::parse("{" + text + "}")["registers"], zelmdRegisters(s));
    EXPECT_EQ(zelmdRegistersText({}), R"("registers": [])");
}

} // namespace
} // namespace zelm::cli
