// SPDX-License-Identifier: MIT
// The tests' own support where a fault in it would hide others: records
// compared and printed field by field, case names GoogleTest takes, and
// the emulator's names for its commands.
#include "register_core.h"
#include "support/case_names.h"
#include "support/frames.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

using zelmtest::caseName;

// Every int of the record, changed in turn, makes it unequal: a field left
// out of the comparison shows here whatever the comparison is made of.
template <typename Record>
void expectEveryFieldCompared() {
    const Record original{};
    for (std::size_t offset = 0; offset < sizeof(Record); offset += sizeof(int)) {
        Record changed = original;
        const int one = 1;
        std::memcpy(reinterpret_cast<char *>(&changed) + offset, &one, sizeof one);
        EXPECT_FALSE(changed == original) << "the int at byte " << offset;
        EXPECT_TRUE(changed == changed);
    }
}

TEST(Records, EveryFieldTakesPartInTheComparison) {
    expectEveryFieldCompared<DateTimeRecord>();
    expectEveryFieldCompared<DiagnosticRecord>();
}

TEST(Records, PrintedWithTheirFieldNames) {
    EXPECT_EQ(::testing::PrintToString(DateTimeRecord{14, 3, 24, 12, -1}),
              "{day 14, month 3, year 24, hour 12, minute -1}");
    // Each field holds its place in the record, so that a name printed
    // beside another field's value shows.
    DiagnosticRecord diagnostic;
    for (int place = 1; place <= static_cast<int>(sizeof diagnostic / sizeof place); ++place)
        std::memcpy(reinterpret_cast<char *>(&diagnostic) + (place - 1) * sizeof place, &place, sizeof place);
    EXPECT_EQ(::testing::PrintToString(diagnostic),
              "{totalNumDoc 1, totalNumSmen 2, blocking 3, ncheck 4, ncdz 5, ncdn 6, ncda 7, ncdzpd 8, nsn 9, "
              "numDayResults 10, day 11, month 12, year 13, numReg 14, numLastReport 15}");
    EXPECT_EQ(::testing::PrintToString(zelmtest::PollOutputs{0x21, 8, 0x1234}), "{cmd 0x21, prn 8, flags 0x1234}");
}

struct CaseNameCase {
    const char *text;
    const char *name;
};

TEST(CaseName, KeepsValidNamesAndMakesOthersValid) {
    for (const CaseNameCase &c :
         {CaseNameCase{"TextLine", "TextLine"}, CaseNameCase{"by_id_for_x", "by_id_for_x"},
          CaseNameCase{"text line", "TextLine"}, CaseNameCase{"write-off", "WriteOff"},
          CaseNameCase{"invalid UTF-8", "InvalidUTF8"}, CaseNameCase{"a.b/c d", "ABCD"},
          CaseNameCase{"\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80", "Unnamed"}, CaseNameCase{"", "Unnamed"}})
        EXPECT_EQ(caseName(c.text), c.name) << '"' << c.text << '"';
}

// Names as reports print them: lower-case ASCII words.
bool reportName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || c == ' ' || c == '-')) return false;
    return true;
}

// The register's own word for a command it does not know.
zelmtest::Bytes unknownCommandAnswer() { return emu::RegisterCore().handle(zelmtest::request(0x01)); }

TEST(CommandNames, ACommandHasANameExactlyWhenTheRegisterKnowsIt) {
    const zelmtest::Bytes unknown = unknownCommandAnswer();
    for (int code = 0; code < 256; ++code) {
        const auto command = static_cast<std::uint8_t>(code);
        emu::RegisterCore core;
        const bool known = core.handle(zelmtest::request(command)) != unknown;
        const std::string_view name = emu::RegisterCore::commandName(command);
        EXPECT_EQ(!name.empty(), known) << std::hex << code << " \"" << name << '"';
        if (known) {
            EXPECT_TRUE(reportName(name)) << '"' << name << '"';
        }
    }
}

// Rows named as people write them: the instantiation itself fails unless
// each becomes a name GoogleTest takes.
struct Row {
    const char *name;
    const char *expected;
};

void PrintTo(const Row &r, std::ostream *out) { *out << r.name; }

class NamedRow : public ::testing::TestWithParam<Row> {};

TEST_P(NamedRow, IsTheCasesName) {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    EXPECT_EQ(test, std::string("IsTheCasesName/") + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(CaseName, NamedRow,
                         ::testing::Values(Row{"status poll", "StatusPoll"}, Row{"log-in", "LogIn"},
                                           Row{"AlreadyValid", "AlreadyValid"}),
                         zelmtest::byName);

} // namespace
