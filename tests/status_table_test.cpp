// SPDX-License-Identifier: MIT
// The status table as a library built beside the driver gets it: this
// program links zelm_status alone, never the driver's objects. Its names
// must be the public header's ZELM_STATUS_ constants, and its messages what
// the driver's shared library hands out.
#include "status_codes.h"

#include <ZELMEGH.H>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The ZELM_STATUS_ constants as the header's text defines them: the name
// without its prefix, and the value.
std::vector<std::pair<std::string, long>> headerConstants() {
    std::ifstream header(ZELM_HEADER_PATH);
    EXPECT_TRUE(header) << ZELM_HEADER_PATH;
    const std::regex definition(R"(\bZELM_STATUS_(\w+)\s*=\s*(\w+))");
    std::vector<std::pair<std::string, long>> constants;
    for (std::string line; std::getline(header, line);)
        for (std::sregex_iterator m(line.begin(), line.end(), definition), end; m != end; ++m)
            constants.emplace_back((*m)[1], std::stol((*m)[2], nullptr, 0));
    return constants;
}

const zelm::StatusRow *rowNamed(const std::string &name) {
    for (const zelm::StatusRow &row : zelm::statusTable())
        if (row.name == name) return &row;
    return nullptr;
}

// The header's constants as the compiler sees them, by name: what a caller's
// program gets from them.
struct CompiledConstant {
    const char *name;
    long value;
};
#define CONSTANT(name)                                                                                                 \
  CompiledConstant { #name, ZELM_STATUS_##name }
const CompiledConstant kCompiled[] = {
    CONSTANT(OK),
    CONSTANT(SHORT_ANSWER),
    CONSTANT(ANSWER_CRC_ERROR),
    CONSTANT(REQUEST_CRC_ERROR),
    CONSTANT(SHIFT_CLOSE_NEEDED),
    CONSTANT(PAYMENT_MISMATCH),
    CONSTANT(PRINTER_NOT_READY),
    CONSTANT(NO_PAPER),
    CONSTANT(REGISTER_OFF),
    CONSTANT(WRONG_PASSWORD),
    CONSTANT(WRONG_DATE_TIME),
    CONSTANT(INVALID_CHARACTER),
    CONSTANT(FISCAL_MEMORY_WRITE_ERROR),
    CONSTANT(FISCAL_MEMORY_FULL),
    CONSTANT(MAIN_STORE_CRC_ERROR),
    CONSTANT(EEPROM_CRC_ERROR),
    CONSTANT(PROGRAM_DATA_MISMATCH),
    CONSTANT(BLOCKED_BY_INSPECTOR_PASSWORD),
    CONSTANT(BLOCKED_BY_RECEIPT_FORMAT),
    CONSTANT(FIVE_REGISTRATIONS_DONE),
    CONSTANT(FORBIDDEN_COMMAND),
    CONSTANT(EEPROM_WRITE_ERROR),
    CONSTANT(TIMER_ERROR),
    CONSTANT(SPI_FAULT),
    CONSTANT(JOURNAL_TIMEOUT),
    CONSTANT(MONEY_REGISTER_OVERFLOW),
    CONSTANT(NOT_ENOUGH_CASH),
    CONSTANT(BLOCKED_BY_FORBIDDEN_ACTIONS),
    CONSTANT(ADDRESS_ERROR),
    CONSTANT(FISCAL_MEMORY_READ_ERROR),
    CONSTANT(REGISTER_BUSY),
    CONSTANT(NOT_FISCAL),
    CONSTANT(REREGISTRATION_NEEDED),
    CONSTANT(JOURNAL_ERROR),
    CONSTANT(JOURNAL_ACTIVATED),
    CONSTANT(JOURNAL_SHIFT_MISMATCH),
    CONSTANT(FLASH_ERROR),
    CONSTANT(BLOCKED_BY_TIMER_FAILURE),
    CONSTANT(CONTROLLER_EEPROM_ERROR),
    CONSTANT(BATTERY_REPLACE),
    CONSTANT(NOT_CONNECTED),
    CONSTANT(NO_SERIAL_NUMBER),
    CONSTANT(RECEIPT_NOT_OPEN),
    CONSTANT(BUFFER_TOO_SMALL),
    CONSTANT(WRONG_RECEIPT_NUMBER),
    CONSTANT(NO_SUCH_TAX),
    CONSTANT(DATE_CHANGE_TOO_LARGE),
    CONSTANT(NO_SUCH_OPERATION),
    CONSTANT(NO_DATA),
    CONSTANT(BAD_PARAMETER),
    CONSTANT(BAD_TEXT_LENGTH),
    CONSTANT(MISSING_TEXT),
    CONSTANT(UNKNOWN_COMMAND),
    CONSTANT(LINK_DEAD),
    CONSTANT(BAD_PORT_NUMBER),
    CONSTANT(ALREADY_CONNECTED),
    CONSTANT(UNKNOWN_ERROR),
    CONSTANT(EXTRA_BYTE),
};
#undef CONSTANT

// ZELM_getErrorString of the driver's shared library, as a program that
// loads it finds it.
class DriverLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = dlopen(ZELM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        getErrorString_ = reinterpret_cast<decltype(&ZELM_getErrorString)>(dlsym(library_, "ZELM_getErrorString"));
        ASSERT_NE(getErrorString_, nullptr);
    }
    void TearDown() override {
        if (library_) dlclose(library_);
    }

    std::string messageOf(long code) const {
        char buffer[256] = {};
        unsigned int length = sizeof buffer;
        EXPECT_EQ(getErrorString_(buffer, &length, static_cast<unsigned char>(code)), 0) << code;
        return buffer;
    }

private:
    void *library_ = nullptr;
    decltype(&ZELM_getErrorString) getErrorString_ = nullptr;
};

TEST(StatusNames, EveryRowIsAHeaderConstantOfItsCode) {
    std::map<std::string, long> header;
    for (const auto &[name, value] : headerConstants()) header.emplace(name, value);
    for (const zelm::StatusRow &row : zelm::statusTable()) {
        const auto constant = header.find(std::string(row.name));
        if (constant == header.end())
            ADD_FAILURE() << "no ZELM_STATUS_" << row.name << " in the header";
        else
            EXPECT_EQ(constant->second, row.code) << "ZELM_STATUS_" << row.name;
    }
}

TEST(StatusNames, EveryHeaderConstantIsARowOfItsCode) {
    const auto constants = headerConstants();
    ASSERT_FALSE(constants.empty()) << "no ZELM_STATUS_ constant read from the header";
    std::set<std::string> seen;
    for (const auto &[name, value] : constants) {
        EXPECT_TRUE(seen.insert(name).second) << "ZELM_STATUS_" << name << " defined twice";
        const zelm::StatusRow *row = rowNamed(name);
        if (!row)
            ADD_FAILURE() << "ZELM_STATUS_" << name << " has no row in the table";
        else
            EXPECT_EQ(row->code, value) << "ZELM_STATUS_" << name;
    }
}

// The table's own consistency: one row for a code, one code for a name, and
// names that make C identifiers behind the prefix.
TEST(StatusNames, EachNameAndCodeOnce) {
    std::set<std::string_view> names;
    std::set<int> codes;
    const std::regex identifier("[A-Z][A-Z0-9_]*");
    for (const zelm::StatusRow &row : zelm::statusTable()) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_TRUE(codes.insert(row.code).second) << int(row.code);
        EXPECT_TRUE(std::regex_match(std::string(row.name), identifier)) << row.name;
    }
}

// A code without a row is named as it is described: as 254, the table's
// last row, not as the highest code (255 comes before 254).
TEST(StatusNames, EveryCodeHasItsRowsNameOrTheUnknownOne) {
    const auto table = zelm::statusTable();
    ASSERT_EQ(table.back().code, 254);
    for (int code = 0; code < 256; ++code) {
        std::string_view expected = table.back().name;
        for (const zelm::StatusRow &row : table)
            if (row.code == code) expected = row.name;
        EXPECT_EQ(zelm::statusName(static_cast<zelm::Status>(code)), expected) << code;
    }
    EXPECT_EQ(zelm::statusName(250), "LINK_DEAD");
    EXPECT_EQ(zelm::statusName(255), "EXTRA_BYTE");
    EXPECT_EQ(zelm::statusName(130), "UNKNOWN_ERROR");
}

// The list above is checked against the header, so that it holds every
// constant; the compiled values then meet the table, and each one's message
// from the driver is its row's.
TEST_F(DriverLibrary, EachCompiledConstantIsItsRowsCodeAndGetsItsMessage) {
    std::set<std::string> listed, inHeader;
    for (const CompiledConstant &constant : kCompiled) listed.insert(constant.name);
    for (const auto &[name, value] : headerConstants()) inHeader.insert(name);
    EXPECT_EQ(listed, inHeader);
    for (const CompiledConstant &constant : kCompiled) {
        SCOPED_TRACE(constant.name);
        const zelm::StatusRow *row = rowNamed(constant.name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(constant.value, row->code);
        EXPECT_EQ(messageOf(constant.value), zelm::statusMessage(row->code));
    }
}

// The driver's shared library and this program each carry a copy of the
// one table: they give the same message for every code.
TEST_F(DriverLibrary, TheDriverHandsOutThisTablesMessages) {
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(messageOf(code), zelm::statusMessage(static_cast<zelm::Status>(code))) << code;
}

} // namespace
