// SPDX-License-Identifier: MIT
// The records zelm ports builds of serial devices: which ZELM_COM<n>
// variables name a port as the driver reads them, and which of a device's
// names is the one to set things up with.
#include "serial_devices.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zelm::cli {
namespace {

TEST(ports, VariablesAreOnlyThoseTheDriverReads) {
    // The driver reads ZELM_COM<n> for port n (1 to 255) when set and not
    // empty: "ZELM_COM01" is no port's variable, and an empty one leaves
    // the port at /dev/ttyS<n-1>.
    const char *const environment[] = {"ZELM_COM12=/dev/b",
                                       "ZELM_COM1=/dev/a",
                                       "ZELM_COM=/dev/x",
                                       "ZELM_COM0=/dev/x",
                                       "ZELM_COM256=/dev/x",
                                       "ZELM_COM01=/dev/x",
                                       "ZELM_COM3=",
                                       "ZELM_COMX=/dev/x",
                                       "ZELM_COM4",
                                       "OTHER_ZELM_COM5=/dev/x",
                                       "ZELM_COM1000=/dev/x",
                                       "ZELM_COM255=/dev/c",
                                       "ZELM_COM7=/tmp/with=sign",
                                       nullptr};
    const std::vector<NamedPath> ports = portVariables(environment);
    const std::vector<std::pair<unsigned, std::string>> expected = {
        {1, "/dev/a"}, {7, "/tmp/with=sign"}, {12, "/dev/b"}, {255, "/dev/c"}};
    ASSERT_EQ(ports.size(), expected.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        EXPECT_EQ(ports[i].port, expected[i].first);
        EXPECT_EQ(ports[i].path, expected[i].second);
        EXPECT_EQ(ports[i].source, "ZELM_COM" + std::to_string(expected[i].first));
    }
    EXPECT_TRUE(portVariables(nullptr).empty());
}

struct NameCase {
    const char *name;
    std::vector<std::string> byId, byPath;
    const char *serial; // nullptr: not a USB adapter
    const char *expected;
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class StableName : public testing::TestWithParam<NameCase> {};

TEST_P(StableName, StaysWithTheAdapter) {
    const NameCase &c = GetParam();
    SerialDevice d;
    d.path = "/dev/ttyUSB0";
    d.byId = c.byId;
    d.byPath = c.byPath;
    if (c.serial) {
        d.usb.emplace();
        d.usb->serial = c.serial;
    }
    EXPECT_EQ(d.stableName(), c.expected);
}

const std::string kId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
const std::string kPath = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";

INSTANTIATE_TEST_SUITE_P(
    ports, StableName,
    testing::Values(NameCase{"by_id_for_an_adapter_with_a_serial", {kId}, {kPath}, "A50285BI", kId.c_str()},
                    // Two such adapters of one model share the by-id name.
                    NameCase{"by_path_for_an_adapter_without_serial", {kId}, {kPath}, "", kPath.c_str()},
                    NameCase{"by_id_when_there_is_nothing_else", {kId}, {}, "", kId.c_str()},
                    NameCase{"by_path_when_there_is_no_by_id", {}, {kPath}, "A50285BI", kPath.c_str()},
                    NameCase{"the_path_without_stable_names", {}, {}, nullptr, "/dev/ttyUSB0"}),
    zelmtest::byName);

TEST(ports, UartTypesByName) {
    const std::vector<std::pair<int, std::string>> cases = {{-1, ""},    {0, "no UART"},  {4, "16550A"},
                                                            {13, "RSA"}, {14, "type 14"}, {118, "type 118"}};
    for (const auto &[type, name] : cases) {
        SerialDevice d;
        d.uartType = type;
        EXPECT_EQ(d.uartName(), name) << type;
    }
}

} // namespace
} // namespace zelm::cli
