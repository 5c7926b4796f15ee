// SPDX-License-Identifier: MIT
// The register's tables and registration data against the emulated
// register: the frames the writes send, the order of their checks, and what
// the reads decode from sound and damaged entries and records.
#include "memory_map.h"
#include "register_images.h"
#include "support/case_names.h"
#include "support/register_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using emu::Fault;
using namespace zelmtest;

namespace {

// Appends text, padded to width, after head. The table writes lay out their name fields this way:
// {0x67, 8, 254} with "VAT" at 18 gives a 21-byte body.
Bytes withText(Bytes head, const std::string &text, std::size_t width) {
    return zelmtest::concat(std::move(head), zelmtest::padded(text, width));
}

// Fixture whose tests shape the emulated register before the driver reads it.
class Tables : public zelmtest::OnEmulator {
protected:
    // This is not GoogleTest's SetUp. It is called from a test body, or from a derived SetUp after
    // Tables::SetUp has connected, and it runs the change on the emulator's core.
    void setUp(const std::function<void(emu::RegisterCore &)> &change) { reg.emulator.configure(change); }
};

// One call to ZELM_setOperation that the driver must refuse itself, and the status it must return.
struct OperationCheck {
    const char *name;
    const char *password;
    unsigned number, type;
    const char *operation;
    unsigned expected;
};

void PrintTo(const OperationCheck &c, std::ostream *os) { *os << c.name; }

class SetOperationChecks : public Tables, public ::testing::WithParamInterface<OperationCheck> {};

// Every refusal here happens before anything goes on the line, so no request reaches the emulator.
TEST_P(SetOperationChecks, RefusedWithoutSending) {
    const OperationCheck &c = GetParam();
    EXPECT_EQ(ZELM_setOperation(c.password, c.number, c.type, c.operation), c.expected);
    EXPECT_TRUE(sent().empty());
}

// The bounds read off these rows are: a numbered operation needs type 1 to 4 and number up to 40,
// number 0 takes only type 0, the name may be 19 characters and the password 4. RangeBeforeTexts
// shows that an out-of-range number (243) is reported ahead of empty texts (245).
INSTANTIATE_TEST_SUITE_P(Cases, SetOperationChecks,
                         ::testing::Values(OperationCheck{"NumberZeroWithSale", "0000", 0, 2, "X", 243},
                                           OperationCheck{"CashPutTypeOnANumberedOperation", "0000", 5, 0, "X", 243},
                                           OperationCheck{"Number41", "0000", 41, 2, "X", 243},
                                           OperationCheck{"TypeFive", "0000", 5, 5, "X", 243},
                                           OperationCheck{"RangeBeforeTexts", "", 41, 2, "", 243},
                                           OperationCheck{"EmptyName", "0000", 5, 2, "", 245},
                                           OperationCheck{"EmptyPassword", "", 5, 2, "X", 245},
                                           OperationCheck{"NameTooLong", "0000", 5, 2, "ABCDEFGHIJKLMNOPQRST", 244},
                                           OperationCheck{"PasswordTooLong", "00000", 5, 2, "X", 244}),
                         zelmtest::byName);

TEST_F(Tables, OperationWrittenAndReadBack) {
    ASSERT_EQ(ZELM_setOperation("0000", 0, operPut, "Cash in"), 0);
    ASSERT_EQ(ZELM_setOperation("0000", 40, operPayment, "Repairs"), 0);
    // The command byte and operation number 0, then the name at 19, then the type byte (0 for
    // operPut). That is a 22-byte body, and the seal brings the frame to 24.
    Bytes operation = withText({0x6F, 0}, "Cash in", 19);
    operation.push_back(0);
    EXPECT_EQ(sent()[2], sealed(operation));
    EXPECT_EQ(sent()[2].size(), 24u);

    // The outputs are preset, and the name is filled with 'x', so a field the driver leaves
    // unwritten shows.
    unsigned char type = 9;
    char name[20];
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(ZELM_getOperation(40, &type, name), 0);
    EXPECT_EQ(type, operPayment);
    EXPECT_EQ(std::string(name), "Repairs            ") << "19 characters, trailing spaces kept";
    // Entries are 22 bytes apart: 0x400 + 880 = 0x770, sent low byte first as 0x70, 0x07 after the
    // count of one entry.
    EXPECT_EQ(sent()[sent().size() - 2], sealed({0xE7, 22, 0x70, 0x07})) << "0x400 + 22 x 40";
}

TEST_F(Tables, AnOperationNeverWrittenIsMissing) {
    unsigned char type = 9;
    char name[20] = "old";
    EXPECT_EQ(ZELM_getOperation(7, &type, name), 241);
    EXPECT_EQ(type, 0xFF);
    EXPECT_EQ(name[0], 0);
    // This is reset so that the 0xFF below can only come from the out-of-range call.
    type = 9;
    EXPECT_EQ(ZELM_getOperation(41, &type, name), 243);
    EXPECT_EQ(type, 0xFF) << "outputs are cleared before any test";
}

TEST_F(Tables, TaxRatesUpTo254) {
    EXPECT_EQ(ZELM_setTax("0000", 8, 254, "VAT"), 0);
    // Command, tax number, rate, then the name padded to 18. The 19-character name below is
    // refused with 244.
    EXPECT_EQ(sent()[2], sealed(withText({0x67, 8, 254}, "VAT", 18)));
    EXPECT_EQ(ZELM_setTax("0000", 8, 255, "VAT"), 243);
    // For taxes the texts are checked before the range, which is the reverse of
    // ZELM_setOperation's order.
    EXPECT_EQ(ZELM_setTax("", 9, 255, "VAT"), 245) << "texts first";
    EXPECT_EQ(ZELM_setTax("0000", 1, 0, "ABCDEFGHIJKLMNOPQRS"), 244);

    unsigned char rate = 0;
    // 18 characters and a terminator. The 'x' fill shows that the driver writes the terminator at
    // name[18].
    char name[19];
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(ZELM_getTax(8, &rate, name), 0);
    EXPECT_EQ(rate, 254);
    EXPECT_EQ(std::string(name), "VAT               ");
    EXPECT_EQ(name[18], 0);
}

// The driver is disconnected here. Range and text checks that come before the connection test
// still answer without it, while the rest answer 201.
TEST(TablesClosed, TaxNumbersAreTestedBeforeTheConnection) {
    ZELM_disconnect();
    EXPECT_EQ(ZELM_setTax("0000", 0, 1, "A"), 243);
    EXPECT_EQ(ZELM_setTax("0000", 9, 1, "A"), 243);
    EXPECT_EQ(ZELM_setTax("0000", 1, 1, "A"), 201);
    unsigned char rate = 7;
    // Refused on its number, getTax leaves both outputs alone. Refused for want of a connection,
    // it clears the rate.
    char name[19] = "keep";
    EXPECT_EQ(ZELM_getTax(0, &rate, name), 243);
    EXPECT_EQ(rate, 7) << "untouched";
    EXPECT_EQ(std::string(name), "keep");
    EXPECT_EQ(ZELM_getTax(1, &rate, name), 201);
    EXPECT_EQ(rate, 0);
    EXPECT_EQ(ZELM_setOperation("", 99, 9, ""), 201) << "the connection first";
    FactoryName lines{};
    // An empty first password is refused (245) before the connection is looked at. A non-empty one
    // reaches the connection check (201).
    EXPECT_EQ(ZELM_setFactoryName("", "1", lines), 245);
    EXPECT_EQ(ZELM_setFactoryName("1", "1", lines), 201);
}

TEST_F(Tables, ATaxEntryWithABadCrcIsMissing) {
    setUp([](emu::RegisterCore &core) {
        emu::putTax(core, 3, 10, "Local");
        // The entry is 21 bytes. One bit of its last byte is flipped, and the driver reports 239
        // and clears rate and name.
        Bytes entry = core.readWorking(emu::wm::taxEntry(3), 21);
        entry[20] ^= 1;
        core.writeWorking(emu::wm::taxEntry(3), entry);
    });
    unsigned char rate = 9;
    char name[19] = "x";
    EXPECT_EQ(ZELM_getTax(3, &rate, name), 239);
    EXPECT_EQ(rate, 0);
    EXPECT_EQ(name[0], 0);
}

// Each text is copied with its terminator into a zeroed field, so it must fit the field.
FactoryName lines(const char *a, const char *b, const char *c, const char *d) {
    FactoryName n{};
    std::strcpy(n.fName1, a);
    std::strcpy(n.fName2, b);
    std::strcpy(n.fName3, c);
    std::strcpy(n.fName4, d);
    return n;
}

TEST_F(Tables, EnterpriseNameWrittenAndReadBack) {
    ASSERT_EQ(ZELM_setFactoryName("0000", "0000", lines("Shop", "Street 1", "", "Thank you")), 0);
    // Command 0x63, four lines at 30 each, then a 4-character password: 125 body bytes, 127 once
    // sealed.
    Bytes expected = withText({0x63}, "Shop", 30);
    expected = withText(expected, "Street 1", 30);
    expected = withText(expected, "", 30);
    expected = withText(expected, "Thank you", 30);
    expected = withText(expected, "0000", 4);
    EXPECT_EQ(sent()[2], sealed(expected));
    EXPECT_EQ(sent()[2].size(), 127u);

    FactoryName back;
    std::memset(&back, 'x', sizeof back);
    ASSERT_EQ(ZELM_getFactoryName(&back), 0);
    EXPECT_EQ(std::string(back.fName1), "Shop                          ");
    // An empty line reads back as 30 spaces, so the read returns whole fields rather than trimmed
    // text.
    EXPECT_EQ(std::string(back.fName3), std::string(30, ' '));
    EXPECT_EQ(std::string(back.fName4), "Thank you                     ");
}

TEST_F(Tables, EnterpriseNameChecks) {
    FactoryName tooLong = lines("", "", "", "");
    // The terminator-less field is what gives 244. The two password checks that follow give 245
    // for empty and 244 for five characters.
    std::memset(tooLong.fName2, 'A', 31); // no terminator within the field
    EXPECT_EQ(ZELM_setFactoryName("0000", "0000", tooLong), 244);
    EXPECT_EQ(ZELM_setFactoryName("0000", "", lines("", "", "", "")), 245);
    EXPECT_EQ(ZELM_setFactoryName("0000", "00000", lines("", "", "", "")), 244);
    EXPECT_TRUE(sent().empty());
    // The call passes every check of the driver's, goes out, and the register answers 135.
    EXPECT_EQ(ZELM_setFactoryName("0000", "1111", lines("A", "", "", "")), 135) << "the register's own check";
}

TEST_F(Tables, EnterpriseNameLinesAreCopiedWholeWithTheirNuls) {
    setUp([](emu::RegisterCore &core) {
        // 120 bytes, four lines of 30. Line one holds a NUL at 2 and a 'Z' after it. The 'Z'
        // surviving shows the driver copies all 30 bytes, and it terminates each line at index 30.
        Bytes block(120, ' ');
        block[2] = 0;
        block[3] = 'Z';
        core.writeWorking(emu::wm::EnterpriseName, block);
    });
    FactoryName back;
    ASSERT_EQ(ZELM_getFactoryName(&back), 0);
    EXPECT_EQ(back.fName1[3], 'Z');
    EXPECT_EQ(back.fName1[30], 0);
}

// Registration data: k sound registration records, the last one with some
// journal activations.
struct RegistrationCase {
    // Registration records written; activations counts the sound journal entries in the last
    // record's block, and 0 means its first entry is spoiled.
    const char *name;
    int registrations;
    int activations;
    unsigned expectedStatus;
};

void PrintTo(const RegistrationCase &c, std::ostream *os) { *os << c.name; }

class Registrations : public Tables, public ::testing::WithParamInterface<RegistrationCase> {
protected:
    // Twelve characters that differ by record: number('7', 2) is eleven 7s followed by '3'.
    static std::string number(char digit, int k) { return std::string(11, digit) + static_cast<char>('1' + k); }
    // A 10-character journal number ending in n.
    static std::string journalNumber(char letter, int n) {
        // The number is zero-padded to 9 digits after the letter: journalNumber('J', 4) gives
        // "J000000004". n must have at most 9 digits.
        const std::string digits = std::to_string(n);
        return letter + std::string(9 - digits.size(), '0') + digits;
    }
    void SetUp() override {
        Tables::SetUp();
        const RegistrationCase &c = GetParam();
        setUp([&](emu::RegisterCore &core) {
            for (int k = 0; k < c.registrations; ++k) {
                // Record k has blank 100 + k, day 10 + k, month 5, year 24.
                emu::putRegistration(core, k, static_cast<std::uint16_t>(100 + k), 10 + k, 5, 24, number('1', k),
                                     number('7', k));
                // A journal in every block, so that reading the wrong block shows.
                emu::putActivation(core, k, 0, journalNumber('J', k), 1, 1, 1, 24);
            }
            if (c.registrations > 0) {
                const int last = c.registrations - 1;
                // Entry 0 already holds the J journal, so entries 1 to activations - 1 bring the
                // last block to activations sound entries, with K numbers, blank 200 + j and day
                // j.
                for (int j = 1; j < c.activations; ++j)
                    emu::putActivation(core, last, j, journalNumber('K', j), static_cast<std::uint16_t>(200 + j), j, 6,
                                       24);
                // With no activations wanted, the J entry of the last block is spoiled so that its
                // scan finds nothing.
                if (c.activations == 0) emu::spoilFiscalRecord(core, emu::fm::activation(last, 0), 16);
            }
        });
    }
};

TEST_P(Registrations, TheLastSoundRecordsAreReported) {
    const RegistrationCase &c = GetParam();
    // Every output starts at 9 or "x", so each value checked below must have been written by the
    // call.
    unsigned int regBlank = 9, eklzBlank = 9;
    DateTimeRecord regDate{9, 9, 9, 9, 9}, eklzDate{9, 9, 9, 9, 9};
    char regNo[16] = "x", inn[16] = "x", eklz[12] = "x";
    unsigned char count = 9;
    EXPECT_EQ(ZELM_getRegData(&regBlank, &regDate, regNo, inn, &count, eklz, &eklzBlank, &eklzDate), c.expectedStatus);
    // With no record the call answers 242, yet it still clears the registration outputs, apart
    // from the hour and minute.
    if (c.registrations == 0) {
        EXPECT_EQ(regBlank, 0u);
        EXPECT_EQ(regNo[0], 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(regDate.day + regDate.month + regDate.year, 0);
        EXPECT_EQ(regDate.hour, 9) << "hour and minute are not the registration's";
        return;
    }
    const int last = c.registrations - 1;
    EXPECT_EQ(regBlank, 100u + last);
    EXPECT_EQ(regDate.day, 10 + last);
    EXPECT_EQ(regDate.month, 5);
    EXPECT_EQ(regDate.year, 24);
    EXPECT_EQ(std::string(regNo), number('1', last));
    EXPECT_EQ(std::string(inn), number('7', last));
    EXPECT_EQ(count, c.activations);
    if (c.activations == 0) {
        EXPECT_EQ(eklz[0], 0);
        EXPECT_EQ(eklzBlank, 0u);
    } else if (c.activations == 1) {
        EXPECT_EQ(std::string(eklz), journalNumber('J', last));
    } else {
        EXPECT_EQ(std::string(eklz), journalNumber('K', c.activations - 1));
        EXPECT_EQ(eklzBlank, 200u + c.activations - 1);
        EXPECT_EQ(eklzDate.day, c.activations - 1);
    }

    // The activation scan reads the last registration's block, 16 bytes
    // every 8 words from its 0x20.
    std::vector<std::uint16_t> activationReads;
    // A 16-byte fiscal read is an activation read. Its word address is bytes 2 and 3, low byte
    // first.
    for (const Bytes &r : sent())
        if (r[0] == 0x97 && r[1] == 16) activationReads.push_back(static_cast<std::uint16_t>(r[2] | r[3] << 8));
    ASSERT_FALSE(activationReads.empty());
    EXPECT_EQ(activationReads.front(), 0xC000 + 0x100 * last + 0x20);
    // The scan reads one entry past the last sound one, and 20 entries at most. Four journals give
    // 5 reads, and twenty give 20.
    EXPECT_EQ(activationReads.size(), static_cast<std::size_t>(std::min(c.activations + 1, 20)));

    char lastInn[13] = "x";
    // This must agree with ZELM_getRegData: the INN of the last sound record.
    EXPECT_EQ(ZELM_getLastINN(lastInn), 0);
    EXPECT_EQ(std::string(lastInn), number('7', last));
}

INSTANTIATE_TEST_SUITE_P(Scans, Registrations,
                         ::testing::Values(RegistrationCase{"None", 0, 0, 242},
                                           RegistrationCase{"OneWithoutJournal", 1, 0, 0},
                                           RegistrationCase{"OneWithJournal", 1, 1, 0},
                                           RegistrationCase{"ThreeTheThirdWithFourJournals", 3, 4, 0},
                                           RegistrationCase{"FiveTheFifthWithTwenty", 5, 20, 0}),
                         zelmtest::byName);

TEST_F(Tables, NoRegistrationMeansNotFiscal) {
    char inn[13] = "keep";
    // On 242 the INN buffer is left as it was.
    EXPECT_EQ(ZELM_getLastINN(inn), 242);
    EXPECT_EQ(std::string(inn), "keep");
    unsigned char fiscal = 9;
    // A register with no registration is not a failure for ZELM_isFisk: it answers 0 with the flag
    // clear.
    EXPECT_EQ(ZELM_isFisk(&fiscal), 0);
    EXPECT_EQ(fiscal, 0);
}

TEST_F(Tables, AFiscalisedRegisterIsFiscal) {
    setUp([](emu::RegisterCore &core) { emu::makeFiscalised(core); });
    unsigned char fiscal = 9;
    EXPECT_EQ(ZELM_isFisk(&fiscal), 0);
    EXPECT_EQ(fiscal, 1);
    // The first request reads the 36-byte registration record at word 0xC000.
    EXPECT_EQ(sent().front(), sealed({0x97, 36, 0x00, 0xC0}));
}

TEST_F(Tables, ADamagedRecordEndsTheScanEvenWithSoundOnesAfterIt) {
    setUp([](emu::RegisterCore &core) {
        for (int k = 0; k < 3; ++k)
            emu::putRegistration(core, k, 1, 1, 1, 24, "REGNUMBER00" + std::to_string(k),
                                 "INN00000000" + std::to_string(k));
        // Record 1 is spoiled. Record 2 is sound, but the scan stops at the damage and reports
        // record 0's INN.
        emu::spoilFiscalRecord(core, emu::fm::registration(1), 36);
    });
    char inn[13];
    EXPECT_EQ(ZELM_getLastINN(inn), 0);
    EXPECT_EQ(std::string(inn), "INN000000000");
}

TEST(TablesClosed, ReadsNeedAConnection) {
    ZELM_disconnect();
    unsigned char fiscal = 9;
    EXPECT_EQ(ZELM_isFisk(&fiscal), 201);
    EXPECT_EQ(fiscal, 9) << "untouched";
    char inn[13] = "keep";
    EXPECT_EQ(ZELM_getLastINN(inn), 201);
    FactoryName name;
    std::memset(&name, 'x', sizeof name);
    EXPECT_EQ(ZELM_getFactoryName(&name), 201);
    // Although the call answers 201, the name's outputs are cleared, while ZELM_isFisk above
    // leaves its flag untouched.
    EXPECT_EQ(name.fName4[0], 0);
}

} // namespace
