// SPDX-License-Identifier: MIT
// The status and identity queries against the emulated register: the frames
// they send, what they decode, and what they leave on an error.
#include "memory_map.h"
#include "register_images.h"
#include "support/case_names.h"
#include "support/records.h"
#include "support/register_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using emu::Fault;
using zelmtest::Bytes;
using zelmtest::frame;
using zelmtest::PollOutputs;
using zelmtest::sealed;

namespace {

class StatusQueries : public zelmtest::OnEmulator {
protected:
    // Configures the emulated register's core through the callback before the call under test.
    void setUp(const std::function<void(emu::RegisterCore &)> &change) { reg.emulator.configure(change); }
};

// The query sends 0x21 followed by 124 pairs 1B 76, 1 + 248 = 249 bytes: sixteen such frames, a
// seventeenth with a line feed added, then one status poll. Sealing adds two bytes, so 249 becomes
// 251 and 250 becomes 252.
TEST_F(StatusQueries, PrinterStatusPassesSeventeenBufferFramesThenPolls) {
    setUp([](emu::RegisterCore &core) {
        // With no busy time after printing, one status poll is enough, which is why 18 frames are
        // expected.
        core.setBusyAfterPrinting(0);
        core.setStatusFlags(0x0102);
    });
    // Outputs start at 9 so the test shows they are overwritten with 0, 0 and the flags set above.
    PollOutputs out{9, 9, 0};
    ASSERT_EQ(ZELM_getPrnStatus(&out.cmd, &out.prn, &out.flags), 0);
    EXPECT_EQ(out, (PollOutputs{0, 0, 0x0102}));

    Bytes requests(249, 0);
    requests[0] = 0x21;
    for (int i = 0; i < 124; ++i) {
        requests[1 + 2 * i] = 0x1B;
        requests[2 + 2 * i] = 0x76;
    }
    Bytes withLineFeed = requests;
    withLineFeed.push_back(0x0A);
    std::vector<Bytes> expected(16, sealed(requests));
    expected.push_back(sealed(withLineFeed));
    expected.push_back(zelmtest::kStatusPoll);
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(sent()[0].size(), 251u);
    EXPECT_EQ(sent()[16].size(), 252u);
}

// Every one of the seventeen buffer frames answers with an error status, yet the call returns 0
// and still sends all 18 frames.
TEST_F(StatusQueries, PrinterStatusIgnoresTheBufferFramesStatuses) {
    reg.emulator.inject(Fault::replaceStatus(0x85), 17);
    unsigned char cmd, prn;
    unsigned int flags;
    EXPECT_EQ(ZELM_getPrnStatus(&cmd, &prn, &flags), 0);
    EXPECT_EQ(sent().size(), 18u);
}

// A dead line against a register that sends 250 as its own status byte
// (FA 03 3F): only the dead line stops the printer-state run and leaves the
// last answer's count alone.
enum class Query { PrinterStatus, LastAnswer };

// One query against a dead line or a register answering 250; outputs holds cmd, prn, flags for the
// printer status, or count and data[0] for the last answer.
struct Status250Case {
    const char *name;
    Query query;
    std::vector<std::pair<Fault, int>> faults; // in the order they strike
    unsigned expectedStatus;
    std::size_t framesSent;
    std::vector<unsigned> outputs; // cmd, prn, flags; or count, data[0]
};

// Lets gtest name a failing case by its name instead of dumping the struct.
void PrintTo(const Status250Case &c, std::ostream *os) { *os << c.name; }

// A fault injected for kForever answers holds for the whole test.
constexpr int kForever = emu::FaultPlan::kForever;
const Fault kRegisters250 = Fault::replaceStatus(250);

// A dead line stops the printer query after one frame and leaves the 9s alone; 250 on buffer
// frames is ignored (0, 18 frames); 250 on the poll alone returns 250 with outputs zeroed. For the
// last answer, a dead line keeps the count at 77, while the register's 250 sets it to 1.
std::vector<Status250Case> status250Cases() {
    return {
        {"PrinterStatusOnADeadLine", Query::PrinterStatus, {{Fault::drop(), kForever}}, 250, 1, {9, 9, 9}},
        {"PrinterStatusPastARegisters250", Query::PrinterStatus, {{kRegisters250, 1}}, 0, 18, {0, 0, 0x0102}},
        {"PrinterStatusPast250ToEveryBufferFrame", Query::PrinterStatus, {{kRegisters250, 17}}, 0, 18, {0, 0, 0x0102}},
        {"PrinterStatusPollAnswering250",
         Query::PrinterStatus,
         {{Fault::pass(), 17}, {kRegisters250, 1}},
         250,
         18,
         {0, 0, 0}},
        {"LastAnswerOnADeadLine", Query::LastAnswer, {{Fault::drop(), 1}}, 250, 1, {77, 0}},
        {"LastAnswerOfARegisters250", Query::LastAnswer, {{kRegisters250, 1}}, 250, 1, {1, 0}},
    };
}

class Status250 : public StatusQueries, public ::testing::WithParamInterface<Status250Case> {};

TEST_P(Status250, StatusFramesAndOutputs) {
    const Status250Case &c = GetParam();
    setUp([](emu::RegisterCore &core) {
        core.setBusyAfterPrinting(0);
        core.setStatusFlags(0x0102);
    });
    // Injected in order, so {pass, 17} then {250, 1} lets the seventeen buffer frames through and
    // strikes only the poll.
    for (const auto &[fault, times] : c.faults) reg.emulator.inject(fault, times);
    std::vector<unsigned> outputs;
    unsigned status = 0;
    if (c.query == Query::PrinterStatus) {
        PollOutputs out{9, 9, 9};
        status = ZELM_getPrnStatus(&out.cmd, &out.prn, &out.flags);
        outputs = {out.cmd, out.prn, out.flags};
    } else {
        unsigned char count = 77, data[253];
        // Preset so the test shows whether the call clears the first data byte.
        data[0] = 0xEE;
        status = ZELM_requestLastAnswer(&count, data);
        outputs = {count, data[0]};
    }
    EXPECT_EQ(status, c.expectedStatus);
    EXPECT_EQ(sent().size(), c.framesSent);
    EXPECT_EQ(outputs, c.outputs);
}

INSTANTIATE_TEST_SUITE_P(DeadLineOrRegister, Status250, ::testing::ValuesIn(status250Cases()), zelmtest::byName);

// isAlive first gives the register an answer to repeat. The five bytes come back as status 00, A1,
// B2 and the flags low byte first (C3 D4 for 0xD4C3); the sixth byte stays 0xEE, so nothing past
// the count is written.
TEST_F(StatusQueries, LastAnswerRepeatsTheRegistersLastAnswerWithoutCrc) {
    setUp([](emu::RegisterCore &core) {
        core.setBusy(1, 0xA1);
        core.setPrinterState(0xB2);
        core.setStatusFlags(0xD4C3);
    });
    unsigned char cmd, prn;
    unsigned int flags;
    ASSERT_EQ(ZELM_isAlive(&cmd, &prn, &flags), 0);
    unsigned char count = 0;
    unsigned char data[253];
    std::memset(data, 0xEE, sizeof data);
    EXPECT_EQ(ZELM_requestLastAnswer(&count, data), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(Bytes(data, data + 6), frame({0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xEE}));
    EXPECT_EQ(sent().back(), zelmtest::kRepeatRequest);
}

// The error status 0x94 comes back as 148, the count is 1 and data[0] is cleared to 0.
TEST_F(StatusQueries, LastAnswerReportsAnErrorAnswersLength) {
    reg.emulator.inject(Fault::replaceStatus(0x94));
    unsigned char count = 0, data[253];
    data[0] = 0xEE;
    EXPECT_EQ(ZELM_requestLastAnswer(&count, data), 148);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(data[0], 0);
}

// Twenty answers cut to two bytes cover every attempt; the call returns 127, keeps the caller's
// count of 77 and still clears data[0].
TEST_F(StatusQueries, LastAnswerTooShortIs127AndLeavesTheCount) {
    reg.emulator.inject(Fault::truncate(2), 20);
    unsigned char count = 77, data[253];
    EXPECT_EQ(ZELM_requestLastAnswer(&count, data), 127);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(data[0], 0);
}

// With no connection each query returns 201 without sending: the printer outputs and the count
// stay as given, while data[0], the version, the date and the serial are cleared. A null record or
// serial buffer gives 243 even here, so that check comes first.
TEST(StatusQueriesClosed, NothingIsSentAndOutputsAreAsDocumented) {
    ZELM_disconnect();
    unsigned char cmd = 9, prn = 9, count = 9, data[253] = {9}, version = 9;
    unsigned int flags = 9;
    char date[12] = "x", serial[13] = "x";
    DiagnosticRecord record;
    std::memset(&record, 0x5A, sizeof record);
    EXPECT_EQ(ZELM_getPrnStatus(&cmd, &prn, &flags), 201);
    EXPECT_EQ((PollOutputs{cmd, prn, flags}), (PollOutputs{9, 9, 9})) << "not cleared";
    EXPECT_EQ(ZELM_requestLastAnswer(&count, data), 201);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(ZELM_getROMVersion(&version, date), 201);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(date[0], 0);
    EXPECT_EQ(ZELM_getSerialNo(serial), 201);
    EXPECT_EQ(serial[0], 0);
    const DiagnosticRecord before = record;
    EXPECT_EQ(ZELM_testFR(&record), 201);
    EXPECT_EQ(record, before) << "left as it was";
    EXPECT_EQ(ZELM_testFR(nullptr), 243);
    EXPECT_EQ(ZELM_getSerialNo(nullptr), 243);
}

// The register's "Dec 19 2005" is returned day first; the request is 56 7E 3F and the call ends
// with a status poll.
TEST_F(StatusQueries, FirmwareDateComesDayFirst) {
    setUp([](emu::RegisterCore &core) { core.setFirmware(7, "Dec 19 2005"); });
    unsigned char version = 0;
    char date[12] = {};
    ASSERT_EQ(ZELM_getROMVersion(&version, date), 0);
    EXPECT_EQ(version, 7);
    EXPECT_EQ(std::string(date), "19 Dec 2005");
    EXPECT_EQ(sent().front(), frame({0x56, 0x7E, 0x3F}));
    EXPECT_EQ(sent().back(), zelmtest::kStatusPoll) << "waits for the register";
}

// A refusal (0x94, returned as 148) zeroes the version and empties the date.
TEST_F(StatusQueries, FirmwareRefusedLeavesEmptyOutputs) {
    reg.emulator.inject(Fault::replaceStatus(0x94));
    unsigned char version = 9;
    char date[12] = "xxxxxxxxxxx";
    EXPECT_EQ(ZELM_getROMVersion(&version, date), 148);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(date[0], 0);
}

// The serial is read from fiscal memory with a 0x97 frame whose address bytes 00 BF decode, low
// byte first, to 0xBF00.
TEST_F(StatusQueries, SerialNumberFromFiscalMemory) {
    setUp([](emu::RegisterCore &core) { emu::putSerialNumber(core, "AB0123456789"); });
    char serial[13];
    std::memset(serial, 'x', sizeof serial);
    ASSERT_EQ(ZELM_getSerialNo(serial), 0);
    EXPECT_EQ(std::string(serial), "AB0123456789");
    EXPECT_EQ(sent().front(), sealed({0x97, 15, 0x00, 0xBF}));
}

// An unwritten serial returns 203 and leaves an empty string.
TEST_F(StatusQueries, NoSerialNumberWritten) {
    char serial[13] = "xxxxxxxxxxxx";
    EXPECT_EQ(ZELM_getSerialNo(serial), 203);
    EXPECT_EQ(serial[0], 0);
}

// The diagnostic summary.
class Diagnostics : public StatusQueries {
protected:
    // The record is filled with 0x5A first, so any field the summary never writes reads 0x5A5A5A5A
    // (kUntouched).
    DiagnosticRecord run(unsigned expected = 0) {
        DiagnosticRecord record;
        std::memset(&record, 0x5A, sizeof record);
        EXPECT_EQ(ZELM_testFR(&record), expected);
        return record;
    }
    static constexpr int kUntouched = 0x5A5A5A5A;

    // The fiscal reads the summary made, by word address.
    std::vector<std::uint16_t> fiscalReads() const {
        std::vector<std::uint16_t> addresses;
        for (const Bytes &r : sent())
            if (r[0] == 0x97) addresses.push_back(static_cast<std::uint16_t>(r[2] | r[3] << 8));
        return addresses;
    }
};

// Values are little-endian: 78 56 34 12 gives 0x12345678, and 09 01 gives 0x0109 for the last
// fiscal report.
TEST_F(Diagnostics, CountersFromWorkingMemory) {
    setUp([](emu::RegisterCore &core) {
        core.writeWorking(emu::wm::TotalDocuments, frame({0x78, 0x56, 0x34, 0x12}));
        core.writeWorking(emu::wm::ShiftCounter, frame({0x34, 0x12}));
        core.writeWorking(emu::wm::LockCode, frame({0x02, 0x00}));
        core.writeWorking(emu::wm::ReceiptNumber, frame({0x03, 0x00}));
        core.writeWorking(emu::wm::CompletedDocuments, frame({0x04, 0x00}));
        core.writeWorking(emu::wm::UncompletedDocuments, frame({0x05, 0x00}));
        core.writeWorking(emu::wm::AnnulledDocuments, frame({0x06, 0x00}));
        core.writeWorking(emu::wm::SlipDocuments, frame({0x07, 0x00}));
        core.writeWorking(emu::wm::LastMeterReading, frame({0xFF, 0xFF}));
        core.writeWorking(emu::wm::LastFiscalReport, frame({0x09, 0x01}));
    });
    // nsn: a 2-byte value fills the low half only. No day totals, no
    // registration: the date is left as it was.
    EXPECT_EQ(run(), (DiagnosticRecord{.totalNumDoc = 0x12345678,
                                       .totalNumSmen = 0x1234,
                                       .blocking = 2,
                                       .ncheck = 3,
                                       .ncdz = 4,
                                       .ncdn = 5,
                                       .ncda = 6,
                                       .ncdzpd = 7,
                                       .nsn = 0xFFFF,
                                       .numDayResults = -1,
                                       .day = kUntouched,
                                       .month = kUntouched,
                                       .year = kUntouched,
                                       .numReg = 0,
                                       .numLastReport = 0x0109}));
}

TEST_F(Diagnostics, ANewRegisterHasNoDayTotalsAndNoRegistration) {
    // The last fiscal report's 0xFFFF reads as 0.
    EXPECT_EQ(run(), (DiagnosticRecord{.totalNumDoc = 0,
                                       .totalNumSmen = 0,
                                       .blocking = 0,
                                       .ncheck = 0,
                                       .ncdz = 0,
                                       .ncdn = 0,
                                       .ncda = 0,
                                       .ncdzpd = 0,
                                       .nsn = 0,
                                       .numDayResults = -1,
                                       .day = kUntouched,
                                       .month = kUntouched,
                                       .year = kUntouched,
                                       .numReg = 0,
                                       .numLastReport = 0}));
    // A new register costs two fiscal reads: the first day record at 0 and the first registration
    // at 0xC000.
    EXPECT_EQ(fiscalReads(), (std::vector<std::uint16_t>{0x0000, 0xC000}));
}

// Four sound records precede the damaged fifth; the summary gives 3 and the date of record 3 (day
// 13, from 10 + 3), and record 5 after the damage does not count.
TEST_F(Diagnostics, DayTotalsAreCountedUpToTheFirstDamagedRecord) {
    setUp([](emu::RegisterCore &core) {
        for (int n = 0; n < 4; ++n) emu::putDayRecord(core, n, 10 + n, 6, 24);
        emu::putDayRecord(core, 4, 20, 7, 24);
        emu::spoilFiscalRecord(core, emu::fm::dayRecord(4), 32);
        emu::putDayRecord(core, 5, 21, 7, 24);
    });
    const DiagnosticRecord r = run();
    EXPECT_EQ(r.numDayResults, 3);
    EXPECT_EQ(r.day, 13) << "the date of the last sound record";
    EXPECT_EQ(r.month, 6);
    EXPECT_EQ(r.year, 24);
    const auto reads = fiscalReads();
    // Day records sit 16 words apart, and the fifth read, at 64, is the damaged record itself.
    EXPECT_EQ(std::vector<std::uint16_t>(reads.begin(), reads.begin() + 5),
              (std::vector<std::uint16_t>{0, 16, 32, 48, 64}));
}

// Registrations sit 0x100 words apart from 0xC000; with five written, the reads end at 0xC400 and
// no sixth is tried.
TEST_F(Diagnostics, RegistrationsAreCountedWithoutReadingASixth) {
    setUp([](emu::RegisterCore &core) {
        for (int k = 0; k < 5; ++k) emu::putRegistration(core, k, 1, 1, 1, 24, "000000000001", "770000000001");
    });
    EXPECT_EQ(run().numReg, 5);
    const auto reads = fiscalReads();
    EXPECT_EQ(std::vector<std::uint16_t>(reads.begin() + 1, reads.end()),
              (std::vector<std::uint16_t>{0xC000, 0xC100, 0xC200, 0xC300, 0xC400}));
}

// A fiscalised register gives one registration, three day totals dated 6.3.24, and a last report
// of 3 that matches getNumSmen.
TEST_F(Diagnostics, AFiscalisedRegisterReadsWhole) {
    setUp([](emu::RegisterCore &core) { emu::makeFiscalised(core); });
    const DiagnosticRecord r = run();
    EXPECT_EQ(r.numReg, 1);
    EXPECT_EQ(r.numDayResults, 3) << "three closed shifts after the fiscalisation record";
    EXPECT_EQ(r.day, 6);
    EXPECT_EQ(r.month, 3);
    EXPECT_EQ(r.year, 24);
    EXPECT_EQ(r.totalNumSmen, 4);
    EXPECT_EQ(r.numLastReport, 3);
    unsigned int shift = 0;
    ASSERT_EQ(ZELM_getNumSmen(&shift), 0);
    EXPECT_EQ(shift, 3u) << "the shift closed last agrees with the day totals";
}

TEST_F(Diagnostics, AnErrorPartWayKeepsTheFieldsBeforeAndLeavesTheRest) {
    // Each counter costs a read and one poll; the third counter's read fails.
    reg.emulator.inject(Fault::pass(), 4);
    // The first four answers (two counters, each a read and a poll) pass; the third counter's read
    // gets 0xA2, which is returned.
    reg.emulator.inject(Fault::replaceStatus(0xA2));
    DiagnosticRecord expected;
    std::memset(&expected, 0x5A, sizeof expected);
    expected.totalNumDoc = 0;
    expected.totalNumSmen = 0;
    // The two counters read before the error hold the blank register's zeros; every later field
    // keeps the 0x5A fill.
    EXPECT_EQ(run(0xA2), expected);
}

} // namespace
