// SPDX-License-Identifier: MIT
// zelm trace redact's parts: each password field of each request masked,
// the check bytes of those frames made anew (so that the 10 000 four-digit
// candidates cannot be tried against them), everything else kept, and the
// redacted trace still a trace that `zelm trace show` reads.
#include "trace_catalogue.h"
#include "trace_reader.h"
#include "trace_redact.h"
#include "trace_show.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

using namespace zelm::cli::trace;
using nlohmann::json;

namespace {

// The fixture directory comes from the build as a compile-time macro, so the tests read the
// fixture wherever the build put it.
const std::string kWorkingDay = std::string(ZELM_FIXTURES_DIR) + "/working_day.trace";

// A literal that fails to parse becomes an empty Bytes instead of throwing, so a typo in a case
// shows up as a failed comparison.
Bytes bytesOf(const std::string &hex) { return parseHex(hex, 1000).value_or(Bytes{}); }

// Binary mode keeps every byte and line ending as stored, which the byte-for-byte line comparison
// below relies on.
std::string fileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs redactTrace over an in-memory trace; the summary is copied out only when the caller passes
// somewhere to put it.
std::string redacted(const std::string &trace, RedactSummary *summary = nullptr) {
    std::istringstream in(trace);
    std::ostringstream out;
    const RedactSummary s = redactTrace(in, out);
    if (summary) *summary = s;
    return out.str();
}

// getline drops each '\n', so a trailing newline adds no empty last line, while a final line
// without one is still kept.
std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// ---- one frame ----

struct FrameCase {
    const char *name;
    std::string frame;    // as the driver sent it
    std::string expected; // the CRC written out, not recomputed here
    // How many password fields redactFrame reports masking; zero for frames it leaves alone or
    // masks whole.
    std::size_t passwords;
    // Set when no known form matched and all data bytes were masked, as in the
    // NoKnownFormAllDataMasked and TooShortForACrc cases.
    bool wholeData = false;
};

// Makes gtest print only the case name for a failing parameter instead of a dump of the struct.
void PrintTo(const FrameCase &c, std::ostream *os) { *os << c.name; }

class RedactFrame : public ::testing::TestWithParam<FrameCase> {};

// redactFrame rewrites the frame in place; the result is compared to the hand-written expectation,
// and its soundness to that of an unredacted copy parsed afresh.
TEST_P(RedactFrame, MasksEveryPasswordByteAndWritesTheCheckBytesAnew) {
    const FrameCase &c = GetParam();
    Bytes frame = bytesOf(c.frame);
    const FrameRedaction r = redactFrame(frame);
    EXPECT_EQ(hexText(frame), c.expected);
    EXPECT_EQ(r.passwords, c.passwords);
    EXPECT_EQ(r.wholeData, c.wholeData);
    // A frame sent with bad check bytes must still fail the check after redaction, as
    // SentWithAWrongCrcStaysWrong pins down, so redaction cannot hide a transmission fault.
    EXPECT_EQ(crcSound(frame), crcSound(bytesOf(c.frame))) << "redaction must not change whether the frame was sound";
}

// Cases with passwords must come out masked with new check bytes; the status poll, sale line,
// readings report and unknown command must come out unchanged with zero passwords.
INSTANTIATE_TEST_SUITE_P(
    Trace, RedactFrame,
    ::testing::Values(
        FrameCase{"AdministratorCheck", "AF 30 30 30 30 01 8F 82", "AF 2A 2A 2A 2A 01 F2 F6", 1},
        FrameCase{"ShortPasswordsPaddingTooSoTheLengthIsNotTold", "AF 31 32 20 20 01 F2 B2", "AF 2A 2A 2A 2A 01 F2 F6",
                  1},
        FrameCase{"AdministratorChangeOldAndNew", "AF 30 30 30 30 00 34 33 32 31 D8 0E",
                  "AF 2A 2A 2A 2A 00 2A 2A 2A 2A D4 18", 2},
        FrameCase{"CashierLogIn", "E0 31 32 33 34 88 A2 A0 AD AE A2 A0 20 20 20 06 03 18 09 05 01 5B F2",
                  "E0 2A 2A 2A 2A 88 A2 A0 AD AE A2 A0 20 20 20 06 03 18 09 05 01 ED 0D", 1},
        FrameCase{"CashierLogInSecondCode", "AE 35 35 35 35 88 A2 A0 AD AE A2 A0 20 20 20 00 00 00 00 00 02 CD 77",
                  "AE 2A 2A 2A 2A 88 A2 A0 AD AE A2 A0 20 20 20 00 00 00 00 00 02 92 7D", 1},
        FrameCase{"CashierChange", "A3 39 38 37 36 8F A5 E2 E0 AE A2 A0 20 20 20 03 9E 90",
                  "A3 2A 2A 2A 2A 8F A5 E2 E0 AE A2 A0 20 20 20 03 B3 2D", 1},
        FrameCase{"ReadingsReportUnderTheSameCodeHasNone", "A3 00 40 79", "A3 00 40 79", 0},
        FrameCase{"OpenReceipt", "6B 31 32 33 34 00 73 9D", "6B 2A 2A 2A 2A 00 B6 27", 1},
        FrameCase{"OpenReceiptSecondCode", "74 31 32 33 34 01 DC 5E", "74 2A 2A 2A 2A 01 19 E4", 1},
        FrameCase{"AuthorizationPassword", "61 4A 6D 38 24 D6 0D", "61 2A 2A 2A 2A A7 2E", 1},
        FrameCase{"NoKnownFormAllDataMasked", "AF 30 30 30 30 01 02 03 65 60", "AF 2A 2A 2A 2A 2A 2A 2A 92 28", 0,
                  true},
        FrameCase{"SentWithAWrongCrcStaysWrong", "AF 30 30 30 30 01 70 7D", "AF 2A 2A 2A 2A 01 0D 09", 1},
        FrameCase{"TooShortForACrc", "AF 30", "AF 2A", 0, true}, FrameCase{"StatusPoll", "3F 50 FF", "3F 50 FF", 0},
        FrameCase{"SaleLineKeepsItsTexts",
                  "53 01 00 00 4D 69 6C 6B 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 "
                  "20 34 36 30 30 30 30 31 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 00 00 "
                  "00 00 00 00 54 40 00 00 00 00 00 00 00 40 50 AC",
                  "53 01 00 00 4D 69 6C 6B 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 "
                  "20 34 36 30 30 30 30 31 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 00 00 "
                  "00 00 00 00 54 40 00 00 00 00 00 00 00 40 50 AC",
                  0},
        FrameCase{"UnknownCommand", "4D 30 30 30 30 20 F5", "4D 30 30 30 30 20 F5", 0}),
    zelmtest::byName);

// Built by hand: a command byte, 120 space bytes, a four-byte password and two check bytes.
TEST(RedactFrame, EnterpriseNameKeepsItsLinesAndLosesItsAuthorizationPassword) {
    Bytes frame{0x63};
    frame.insert(frame.end(), 120, 0x20);
    for (std::uint8_t b : {0x4A, 0x6D, 0x38, 0x24}) frame.push_back(b);
    frame.push_back(0xDE);
    frame.push_back(0x8C);
    // Confirms the hand-written check bytes are right, so the test starts from a sound frame.
    ASSERT_TRUE(crcSound(frame));
    const FrameRedaction r = redactFrame(frame);
    EXPECT_EQ(r.passwords, 1u);
    // All 120 leading bytes survive untouched; only the password and the check bytes after it
    // change.
    EXPECT_EQ(Bytes(frame.begin() + 1, frame.begin() + 121), Bytes(120, 0x20));
    EXPECT_EQ(hexText(std::span(frame).subspan(121)), "2A 2A 2A 2A AF AF");
}

// ---- a whole trace ----

TEST(RedactTrace, TheWorkingDayLosesItsPasswordsAndTheirCrcsAndKeepsAllElse) {
    // The fixture holds four requests with passwords among many other lines.
    const std::string original = fileText(kWorkingDay);
    RedactSummary summary;
    const std::vector<std::string> before = linesOf(original), after = linesOf(redacted(original, &summary));
    // frames counts frames that redaction changed; in this fixture those are the four password
    // frames.
    EXPECT_EQ(summary.frames, 4u);
    EXPECT_EQ(summary.passwords, 4u);
    EXPECT_EQ(summary.unknownCommands, 0u);
    EXPECT_EQ(summary.leftOut, 0u);
    // The output is the input with one mark line put in front, so input line i pairs with output
    // line i + 1.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(after[0].starts_with(kRedactedMark));
    // Line by line: the frames that held passwords, with what they became;
    // every other line as it was, byte for byte.
    const std::map<std::size_t, std::pair<std::string, std::string>> changed = {
        {16, {"12344981224 tx AF 30 30 30 30 01 8F 82", "12344981224 tx AF 2A 2A 2A 2A 01 F2 F6"}},
        {24,
         {"12345016303 tx E0 31 32 33 34 49 76 61 6E 6F 76 61 20 20 20 00 00 00 00 00 01 1B F5",
          "12345016303 tx E0 2A 2A 2A 2A 49 76 61 6E 6F 76 61 20 20 20 00 00 00 00 00 01 AD 0A"}},
        {32, {"12345048942 tx 6B 31 32 33 34 00 73 9D", "12345048942 tx 6B 2A 2A 2A 2A 00 B6 27"}},
        {208, {"12345770687 tx AF 30 30 30 30 01 8F 82", "12345770687 tx AF 2A 2A 2A 2A 01 F2 F6"}},
    };
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Line numbers are 1-based to match the keys of the changed map.
        const std::size_t number = i + 1;
        if (const auto c = changed.find(number); c != changed.end()) {
            EXPECT_EQ(before[i], c->second.first) << "line " << number;
            EXPECT_EQ(after[i + 1], c->second.second) << "line " << number;
            // Not one byte of the original check bytes is left.
            const std::string oldCrc = before[i].substr(before[i].size() - 5),
                              newCrc = after[i + 1].substr(after[i + 1].size() - 5);
            // Each byte is compared on its own, so neither old check byte may survive in place.
            EXPECT_NE(oldCrc.substr(0, 2), newCrc.substr(0, 2));
            EXPECT_NE(oldCrc.substr(3, 2), newCrc.substr(3, 2));
        } else {
            EXPECT_EQ(after[i + 1], before[i]) << "line " << number;
        }
    }
}

// Both texts are parsed and shown the same way, so any difference comes from redaction alone.
TEST(RedactTrace, TheRedactedDayDecodesAsTheDayDidSaveItsPasswords) {
    const std::string original = fileText(kWorkingDay);
    std::istringstream a(original), b(redacted(original));
    const Trace before = readTrace(a), after = readTrace(b);
    EXPECT_FALSE(before.redacted);
    EXPECT_TRUE(after.redacted);
    const json shownBefore = traceJson(before, "t", {true}), shownAfter = traceJson(after, "t", {true});
    // The redacted trace is marked, and its rewritten check bytes must not be reported as wrong
    // requests.
    EXPECT_EQ(shownAfter["summary"]["request_crc_wrong"], 0) << "no false alarm for the check bytes made anew";
    EXPECT_EQ(shownAfter["summary"]["exchanges"], shownBefore["summary"]["exchanges"]);
    std::size_t passwords = 0;
    // j walks the original's events in step with the redacted ones, skipping non-exchange events,
    // so exchanges pair by order even if other events differ.
    std::size_t j = 0;
    for (const json &x : shownAfter["events"]) {
        if (x["type"] != "exchange") continue;
        while (shownBefore["events"][j]["type"] != "exchange") ++j;
        const json &y = shownBefore["events"][j++];
        EXPECT_EQ(x["command"], y["command"]);
        EXPECT_EQ(x["answer"], y["answer"]);
        // Masking keeps field widths, so every request still decodes against a known layout.
        EXPECT_EQ(x["request"]["layout"], "known");
        const json &fieldsAfter = x["request"]["fields"], &fieldsBefore = y["request"]["fields"];
        ASSERT_EQ(fieldsAfter.size(), fieldsBefore.size());
        for (std::size_t k = 0; k < fieldsAfter.size(); ++k) {
            if (fieldsAfter[k]["kind"] == "password") {
                EXPECT_EQ(fieldsAfter[k]["value"], "****");
                EXPECT_EQ(fieldsAfter[k]["masked"], true) << "masked in the trace, whatever was asked for";
                // Proves the original held a real value, so the "****" above comes from redaction
                // and not from the display.
                EXPECT_NE(fieldsBefore[k]["value"], "****");
                ++passwords;
            } else {
                // Any field other than a password must decode identically, down to every key of
                // its JSON.
                EXPECT_EQ(fieldsAfter[k], fieldsBefore[k]);
            }
        }
    }
    EXPECT_EQ(passwords, 4u);
}

// The output already carries the mark, so a second pass must neither add another mark nor change a
// byte.
TEST(RedactTrace, RedactingTwiceChangesNothingMore) {
    const std::string once = redacted(fileText(kWorkingDay));
    EXPECT_EQ(redacted(once), once);
}

TEST(RedactTrace, WhatItCannotReadIsLeftOutAndSaidSo) {
    RedactSummary summary;
    const std::string out = redacted(
        "# driver\n1 purge\n2 tx AF 30 30 30 30 01 8F 82\n3 rx 00 40 BF\nnoise 0000\n2 tx AF 30 30 3\n"
        "4 result 0\n5 fail write 6B 31 32 33 34 00 73 9D\n6 result 250\n7 tx 4D 30 30 30 30 20 F5\n8 newevent 0000",
        &summary);
    // The first expected line is taken from the output itself because the mark's full text is not
    // pinned here; only its prefix is checked below.
    EXPECT_EQ(linesOf(out), (std::vector<std::string>{
                                linesOf(out)[0],
                                "# driver",
                                "1 purge",
                                "2 tx AF 2A 2A 2A 2A 01 F2 F6",
                                "3 rx 00 40 BF",
                                "# lines 5-6: 2 lines that are not trace lines, left out by redaction",
                                "4 result 0",
                                "5 fail write 6B 2A 2A 2A 2A 00 B6 27",
                                "6 result 250",
                                "7 tx 4D 30 30 30 30 20 F5",
                                "# line 11: not a trace line, left out by redaction",
                            }));
    EXPECT_TRUE(linesOf(out)[0].starts_with(kRedactedMark));
    // Three input lines left out; two frames changed (the tx and the failed write), while the
    // unknown command is kept and counted apart.
    EXPECT_EQ(summary.leftOut, 3u);
    EXPECT_EQ(summary.frames, 2u);
    EXPECT_EQ(summary.unknownCommands, 1u);
}

// Even with no input, the mark is written, so every redacted output can be told apart.
TEST(RedactTrace, AnEmptyTraceGetsItsMarkOnly) {
    const std::vector<std::string> lines = linesOf(redacted(""));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(kRedactedMark));
}

// Whatever comes in, what goes out is a trace this tool reads line by
// line, with no password left in any request, and redacting it again
// changes nothing.
TEST(RedactTrace, AnyInputComesOutReadableAndWithoutPasswords) {
    // The pool adds three password frames that the fixture lacks: two passwords in one request, an
    // authorization password, and a cashier change.
    std::vector<std::string> lines = linesOf(fileText(kWorkingDay));
    for (const char *line : {"1 tx AF 30 30 30 30 00 34 33 32 31 D8 0E", "1 tx 61 4A 6D 38 24 D6 0D",
                             "1 tx A3 39 38 37 36 8F A5 E2 E0 AE A2 A0 20 20 20 03 9E 90"})
        lines.push_back(line);
    // A fixed seed makes every round reproducible, so a failure repeats on the next run.
    std::mt19937 random(866);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; ++round) {
        std::string input;
        for (int n = 0; n < 100; ++n) {
            std::string line = lines[random() % lines.size()];
            // Of six choices, 0 corrupts one character, 1 truncates, 2 appends another pool line,
            // and 3 to 5 leave the line as is.
            const int what = static_cast<int>(random() % 6);
            if (what == 0 && !line.empty()) line[random() % line.size()] = static_cast<char>(byte(random));
            // The modulus of size + 1 lets the cut keep anything from nothing to the whole line.
            if (what == 1) line = line.substr(0, random() % (line.size() + 1));
            if (what == 2) line += " " + lines[random() % lines.size()];
            input += line + "\n";
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string out = redacted(input);
        EXPECT_EQ(redacted(out), out);
        std::size_t number = 0;
        for (const std::string &line : linesOf(out)) {
            const Event e = parseLine(++number, line, false);
            // Every output line must parse, so unreadable input lines must have been dropped or
            // replaced by note lines.
            ASSERT_NE(e.type, EventType::Unreadable) << line;
            if (e.type != EventType::Tx && e.type != EventType::FailWrite) continue;
            const Bytes &frame = e.bytes;
            // Only password-carrying commands with room for two check bytes are checked; the span
            // passed to formOf is the data between the command byte and the check bytes.
            if (!carriesPasswords(frame[0]) || frame.size() < 3) continue;
            const Form *form = formOf(frame[0], std::span(frame).subspan(1, frame.size() - 3));
            if (!form) {
                // With no known form the whole data part must be masked.
                for (std::size_t i = 1; i + 2 < frame.size(); ++i) ASSERT_EQ(frame[i], '*') << line;
                continue;
            }
            // Fields start after the command byte and the form's lead bytes; each field's width
            // moves the offset, so password bytes are found by position.
            std::size_t at = 1 + leadCount(*form);
            for (std::size_t i = 0; i < fieldCount(form->request); ++i) {
                const Field &f = form->request[i];
                if (f.kind == Kind::Password) {
                    for (std::size_t k = 0; k < f.width; ++k) ASSERT_EQ(frame[at + k], '*') << line;
                }
                at += f.width;
            }
        }
    }
}

} // namespace
