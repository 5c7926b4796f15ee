// SPDX-License-Identifier: MIT
// zelm trace show's parts: the trace's lines read as events, the events
// grouped into exchanges, the catalogue's forms and the fields decoded,
// against the driver's own trace of a working day and small traces that
// show one fault each; and any input at all read without a failure.
#include "trace_catalogue.h"
#include "trace_fields.h"
#include "trace_reader.h"
#include "trace_show.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

using namespace zelm::cli::trace;
using nlohmann::json;

namespace {

// ZELM_FIXTURES_DIR is a macro given at build time; the working-day trace is read from there.
const std::string kWorkingDay = std::string(ZELM_FIXTURES_DIR) + "/working_day.trace";

// Feeds a string through the same readTrace that reads files, so small traces can be written
// inline.
Trace traceOf(const std::string &text) {
    std::istringstream in(text);
    return readTrace(in);
}

// Binary mode hands readTrace the file's bytes unchanged, including any "\r". EXPECT is used
// because ASSERT cannot be used in a function that returns a value; a missing file still fails the
// test.
Trace workingDay() {
    std::ifstream in(kWorkingDay, std::ios::binary);
    EXPECT_TRUE(in) << kWorkingDay;
    return readTrace(in);
}

// Returns pointers into t.items, so they stay valid only while t lives. Plain events are skipped.
std::vector<const Exchange *> exchangesOf(const Trace &t) {
    std::vector<const Exchange *> list;
    for (const Item &item : t.items)
        if (const auto *x = std::get_if<Exchange>(&item)) list.push_back(x);
    return list;
}

// The JSON counterpart of exchangesOf: only the events whose type is "exchange".
json exchangesJson(const json &document) {
    json list = json::array();
    for (const json &e : document["events"])
        if (e["type"] == "exchange") list.push_back(e);
    return list;
}

// Hex text that parseHex refuses becomes an empty byte string, so a bad fixture shows up as a
// mismatch, not a crash; 1000 is the byte limit passed to it.
Bytes bytesOf(const std::string &hex) { return parseHex(hex, 1000).value_or(Bytes{}); }

// ---- the CRC, held to the driver's ----

TEST(TraceCrc, AgreesWithEveryFrameTheDriverWroteAndRefusesAnyOneBitChange) {
    // The trace's status poll is "3F 50 FF", so the two CRC bytes follow the data high byte first.
    EXPECT_EQ(crc16(bytesOf("3F")), 0x50FF);
    std::size_t frames = 0;
    const Trace day = workingDay();
    for (const Exchange *x : exchangesOf(day)) {
        for (const Attempt &a : x->attempts) {
            for (const Bytes *frame : {&a.request, &a.answer}) {
                ASSERT_TRUE(crcSound(*frame)) << hexText(*frame);
                // Stepping by 7 bits moves the flipped position through every bit offset inside a
                // byte across a frame, and each single flip must make the CRC check fail.
                for (std::size_t bit = 0; bit < frame->size() * 8; bit += 7) {
                    Bytes spoiled = *frame;
                    spoiled[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
                    EXPECT_FALSE(crcSound(spoiled)) << hexText(spoiled);
                }
                ++frames;
            }
        }
    }
    // The working day holds 62 exchanges, and 124 frames means each of them had exactly one
    // attempt with a request and an answer.
    EXPECT_EQ(frames, 124u);
    // Even though 50 FF is the CRC of 3F, these two bytes alone are refused.
    EXPECT_FALSE(crcSound(bytesOf("50 FF"))) << "two bytes hold no frame";
}

// ---- one line, one event ----

struct LineCase {
    // Members left at their defaults are expected to be empty or zero, so each case states only
    // what its event carries.
    const char *name;
    std::string line;
    EventType type;
    std::string bytes = {};  // hex, for tx, rx, fail write
    std::string detail = {}; // retry/repeat reason, open port
    std::string device = {};
    unsigned status = 0;
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class TraceLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(TraceLine, IsReadAsItsEvent) {
    const LineCase &c = GetParam();
    // 7 is an arbitrary line number that must come back unchanged; false says the reader did not
    // cut the line.
    const Event e = parseLine(7, c.line, false);
    EXPECT_EQ(e.type, c.type) << c.line << " (" << e.reason << ")";
    EXPECT_EQ(e.line, 7u);
    EXPECT_EQ(hexText(e.bytes), c.bytes);
    // An unreadable line's other members are not held to anything; it only has to carry a reason.
    if (c.type != EventType::Unreadable) {
        EXPECT_EQ(e.detail, c.detail);
        EXPECT_EQ(e.device, c.device);
        EXPECT_EQ(e.status, c.status);
    } else {
        EXPECT_FALSE(e.reason.empty());
    }
}

// 256 bytes on one rx line, which the parser refuses as more than one frame holds. The lambda runs
// once, at static initialization.
const std::string k256Bytes = [] {
    std::string s = "5 rx";
    for (int i = 0; i < 256; ++i) s += " 00";
    return s;
}();

// Hex is accepted in either case and printed in upper case, and a trailing "\r" is dropped. After
// the port word, open keeps the rest of the line as the device, blanks included. The time must be
// a non-negative number that fits in 64 bits. result takes a value up to 255. Each keyword takes a
// fixed count of words, so extra or missing words make the line unreadable.
INSTANTIATE_TEST_SUITE_P(
    Trace, TraceLine,
    ::testing::Values(LineCase{"Request", "12344932096 tx 3F 50 FF", EventType::Tx, "3F 50 FF"},
                      LineCase{"RequestInLowerCase", "1 tx af 30", EventType::Tx, "AF 30"},
                      LineCase{"AnswerPiece", "12 rx 00 40 BF", EventType::Rx, "00 40 BF"},
                      LineCase{"WindowsLineEndIsNotPartOfTheLine", "12 rx 00 40 BF\r", EventType::Rx, "00 40 BF"},
                      LineCase{"FailedWrite", "12 fail write 3F 50 FF", EventType::FailWrite, "3F 50 FF"},
                      LineCase{"OpenByNumber", "12 open 1 /dev/pts/0", EventType::Open, "", "1", "/dev/pts/0"},
                      LineCase{"OpenByPathWithBlanks", "12 open - /dev/serial/by-id/usb my adapter", EventType::Open,
                               "", "-", "/dev/serial/by-id/usb my adapter"},
                      LineCase{"OpenOfTheEmulator", "12 open emulator /dev/pts/3", EventType::Open, "", "emulator",
                               "/dev/pts/3"},
                      LineCase{"FailedOpen", "12 fail open 3 /dev/ttyS2", EventType::FailOpen, "", "3", "/dev/ttyS2"},
                      LineCase{"Close", "12 close", EventType::Close}, LineCase{"Purge", "12 purge", EventType::Purge},
                      LineCase{"Timeout", "12 timeout", EventType::Timeout},
                      LineCase{"RetryShort", "12 retry short", EventType::Retry, "", "short"},
                      LineCase{"Repeat128", "12 repeat 128", EventType::Repeat, "", "128"},
                      LineCase{"Result", "12 result 250", EventType::Result, "", "", "", 250},
                      LineCase{"Comment", "# ZELM line trace: driver 5.10.0", EventType::Comment},
                      LineCase{"IndentedComment", "   # note", EventType::Comment},
                      LineCase{"Blank", "  \t ", EventType::Blank},
                      LineCase{"NoTime", "tx 3F 50 FF", EventType::Unreadable},
                      LineCase{"NegativeTime", "-5 tx 3F 50 FF", EventType::Unreadable},
                      LineCase{"TimeBeyond64Bits", "123456789012345678901234567890 close", EventType::Unreadable},
                      LineCase{"TimeAlone", "12", EventType::Unreadable},
                      LineCase{"NoSuchEvent", "12 transmit 3F", EventType::Unreadable},
                      LineCase{"RequestWithoutBytes", "12 tx", EventType::Unreadable},
                      LineCase{"RequestCutInsideAByte", "12 tx 3F 5", EventType::Unreadable},
                      LineCase{"BytesRunTogether", "12 tx 3F50FF", EventType::Unreadable},
                      LineCase{"NotHex", "12 rx 00 ZZ", EventType::Unreadable},
                      LineCase{"MoreThanAFrame", k256Bytes, EventType::Unreadable},
                      LineCase{"FailOfSomethingElse", "12 fail read 00", EventType::Unreadable},
                      LineCase{"OpenWithoutPort", "12 open", EventType::Unreadable},
                      LineCase{"RetryWithoutReason", "12 retry", EventType::Unreadable},
                      LineCase{"RetryWithTwoReasons", "12 retry short 128", EventType::Unreadable},
                      LineCase{"ResultBeyondAByte", "12 result 256", EventType::Unreadable},
                      LineCase{"ResultNotANumber", "12 result ok", EventType::Unreadable},
                      LineCase{"CloseWithWords", "12 close 3F", EventType::Unreadable}),
    zelmtest::byName);

TEST(TraceLineReader, CutsLongLinesAndSkipsTheirRestKeepingTheLinesAfter) {
    // The middle line is three times the limit. The reader returns its first kMaxLineLength
    // characters once, flagged overlong, and skips the rest instead of returning it as further
    // lines.
    const std::string text = "1 tx 3F 50 FF\n" + std::string(3 * kMaxLineLength, 'x') + "\n2 result 0\nlast";
    std::istringstream in(text);
    LineReader reader(in);
    std::string line;
    bool overlong = false;
    std::vector<std::pair<std::string, bool>> lines;
    while (reader.next(line, overlong)) lines.emplace_back(line, overlong);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::pair(std::string("1 tx 3F 50 FF"), false));
    EXPECT_EQ(lines[1].first.size(), kMaxLineLength);
    EXPECT_TRUE(lines[1].second);
    EXPECT_EQ(lines[2], std::pair(std::string("2 result 0"), false));
    EXPECT_EQ(lines[3], std::pair(std::string("last"), false)) << "a last line without its newline is still a line";
    // The reader counts four lines, the cut one counted once.
    EXPECT_EQ(reader.number(), 4u);
    // A line flagged overlong is unreadable whatever it holds.
    EXPECT_EQ(parseLine(2, lines[1].first, true).type, EventType::Unreadable);
}

// ---- events grouped into exchanges ----

struct GroupCase {
    // Expected grouping of one inline trace: what each exchange must hold, and the type of every
    // item that stays a plain event.
    const char *name;
    std::string trace;
    // Per exchange: attempts, the steps as "retry short" words, the result
    // (-1 for none), the last attempt's answer in hex.
    struct Expected {
        std::size_t attempts;
        std::vector<std::string> steps;
        // -1 when the exchange has no result line.
        int result;
        std::string answer;
        bool timedOut = false;
    };
    std::vector<Expected> exchanges;
    std::vector<EventType> others; // the events outside exchanges, in order
};

void PrintTo(const GroupCase &c, std::ostream *os) { *os << c.name; }

class TraceGrouping : public ::testing::TestWithParam<GroupCase> {};

TEST_P(TraceGrouping, MakesOneExchangePerRequestWithItsAttempts) {
    const GroupCase &c = GetParam();
    const Trace t = traceOf(c.trace);
    const std::vector<const Exchange *> xs = exchangesOf(t);
    ASSERT_EQ(xs.size(), c.exchanges.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const Exchange &x = *xs[i];
        const GroupCase::Expected &e = c.exchanges[i];
        EXPECT_EQ(x.attempts.size(), e.attempts) << "exchange " << i;
        std::vector<std::string> steps;
        // Each retry or repeat step is compared as its event word and reason joined by a blank, so
        // "retry short" or "repeat crc".
        for (const Step &s : x.steps) steps.push_back(s.event + " " + s.reason);
        EXPECT_EQ(steps, e.steps) << "exchange " << i;
        // The optional result is mapped to -1 when absent, to compare with Expected::result.
        EXPECT_EQ(x.result ? static_cast<int>(*x.result) : -1, e.result) << "exchange " << i;
        EXPECT_EQ(hexText(x.attempts.back().answer), e.answer) << "exchange " << i;
        EXPECT_EQ(x.attempts.back().timedOut, e.timedOut) << "exchange " << i;
    }
    std::vector<EventType> others;
    for (const Item &item : t.items)
        if (const auto *ev = std::get_if<Event>(&item)) others.push_back(ev->type);
    EXPECT_EQ(others, c.others);
}

// A retry or a repeat starts a new attempt inside the same exchange: one retry gives 2 attempts
// and two repeats give 3. Consecutive rx lines join into one answer ("00 00 00" + "00 00 00 24").
// A close ends an open exchange without a result. rx, result and retry lines with no request stay
// plain events. Garbage between tx and rx does not split the exchange; its two lines become one
// Unreadable item.
INSTANTIATE_TEST_SUITE_P(
    Trace, TraceGrouping,
    ::testing::Values(
        GroupCase{
            "OneExchange",
            "# driver\n1 open 1 /dev/ttyS0\n2 purge\n3 tx 3F 50 FF\n4 rx 00 00 00 00 00 00 24\n5 result 0\n6 close\n",
            {{1, {}, 0, "00 00 00 00 00 00 24"}},
            {EventType::Comment, EventType::Open, EventType::Close}},
        GroupCase{"ShortAnswerSentAgain",
                  "1 purge\n2 tx 3F 50 FF\n3 rx 00\n4 retry short\n5 purge\n6 tx 3F 50 FF\n7 rx 00 00 00 00 00 00 24\n"
                  "8 result 0\n",
                  {{2, {"retry short"}, 0, "00 00 00 00 00 00 24"}},
                  {}},
        GroupCase{"DamagedAnswerRepeatedTwice",
                  "1 tx 3F 50 FF\n2 rx 00 00 00 00 00 00 DB\n3 repeat crc\n4 tx 05 43 7F\n5 rx 00 00\n"
                  "6 repeat short\n7 tx 05 43 7F\n8 rx 00 00 00 00 00 00 24\n9 result 0\n",
                  {{3, {"repeat crc", "repeat short"}, 0, "00 00 00 00 00 00 24"}},
                  {}},
        GroupCase{"Silence", "1 tx 3F 50 FF\n2 timeout\n3 result 250\n", {{1, {}, 250, "", true}}, {}},
        GroupCase{"WriteFailed", "1 fail write 3F 50 FF\n2 result 250\n", {{1, {}, 250, ""}}, {}},
        GroupCase{"EmulatorTraceHasNoResultsAndSplitAnswers",
                  "# emulator\n1 open emulator /dev/pts/4\n2 tx 3F 50 FF\n3 rx 00 00 00\n4 rx 00 00 00 24\n"
                  "5 tx 56 7E 3F\n6 rx 00 01\n",
                  {{1, {}, -1, "00 00 00 00 00 00 24"}, {1, {}, -1, "00 01"}},
                  {EventType::Comment, EventType::Open}},
        GroupCase{"CloseEndsAnExchangeCutShort",
                  "1 tx 3F 50 FF\n2 close\n3 open 1 /dev/ttyS0\n4 tx 3F 50 FF\n5 rx 00 00 00 00 00 00 24\n6 result 0\n",
                  {{1, {}, -1, ""}, {1, {}, 0, "00 00 00 00 00 00 24"}},
                  {EventType::Close, EventType::Open}},
        GroupCase{"AnswerAndResultWithoutARequest",
                  "1 rx 00 40 BF\n2 result 0\n3 retry short\n",
                  {},
                  {EventType::Rx, EventType::Result, EventType::Retry}},
        GroupCase{"GarbageInsideAnExchangeLeavesItWhole",
                  "1 tx AF 30 30 30 30 01 8F 82\nnoise\n\x01\x02\n2 rx 00 40 BF\n3 result 0\n",
                  {{1, {}, 0, "00 40 BF"}},
                  {EventType::Unreadable}}),
    zelmtest::byName);

TEST(TraceGrouping, RunsOfGarbageBecomeOneEventWithTheirLinesCounted) {
    const Trace t = traceOf("1 close\nx\ny\n\nz\n2 close\nw\n");
    ASSERT_EQ(t.items.size(), 4u);
    const auto &run = std::get<Event>(t.items[1]);
    EXPECT_EQ(run.type, EventType::Unreadable);
    EXPECT_EQ(run.line, 2u);
    EXPECT_EQ(run.lastLine, 5u);
    EXPECT_EQ(run.count, 3u);
    EXPECT_EQ(std::get<Event>(t.items[3]).count, 1u);
}

// ---- the catalogue ----

TEST(TraceCatalogue, EveryFormFitsAFrameAndIsTheOneItsOwnDataFinds) {
    // For each catalogue row, the fixed part is built from its lead bytes followed by blanks.
    // formOf must return that very row by address, so no earlier row takes data meant for it, and
    // the fixed part stays within 252 bytes.
    for (const Form &form : catalogue()) {
        SCOPED_TRACE(std::string(form.name) + " " + std::string(form.variant));
        const std::size_t fixed = leadCount(form) + fixedWidth(form.request);
        EXPECT_LE(fixed, 252u);
        Bytes data(fixed, 0x20);
        for (std::size_t i = 0; i < leadCount(form); ++i) data[i] = static_cast<std::uint8_t>(form.lead[i]);
        EXPECT_EQ(formOf(form.command, data), &form) << "another row takes this form's data";
        // A layout without a rest field has an exact length, so one extra byte must match no row.
        if (!takesRest(form.request)) {
            data.push_back(0);
            EXPECT_EQ(formOf(form.command, data), nullptr) << "a byte too many still fits";
        }
        // In both the request and the answer, every password field is 4 bytes wide and a kRest
        // field may only come last.
        for (const Layout *layout : {&form.request, &form.answer})
            for (std::size_t i = 0; i < fieldCount(*layout); ++i) {
                const Field &f = (*layout)[i];
                if (f.kind == Kind::Password) {
                    EXPECT_EQ(f.width, 4u) << f.name;
                }
                if (f.width == kRest) {
                    EXPECT_EQ(i + 1, fieldCount(*layout)) << f.name << " takes the rest but is not last";
                }
            }
    }
}

TEST(TraceCatalogue, KnowsWhichCommandsCarryPasswords) {
    std::set<int> carrying;
    // All 256 command bytes are tried, so the set below is the whole list.
    for (int c = 0; c < 256; ++c)
        if (carriesPasswords(static_cast<std::uint8_t>(c))) carrying.insert(c);
    EXPECT_EQ(carrying, (std::set<int>{0x61, 0x63, 0x6B, 0x74, 0xA3, 0xAE, 0xAF, 0xE0}));
    // 0x4D has no name and no form; the failure trace below uses it as its unknown command.
    EXPECT_TRUE(commandName(0x4D).empty());
    EXPECT_EQ(formOf(0x4D, {}), nullptr);
}

// ---- fields ----

struct FieldCase {
    // One field decoded alone: its data in hex, whether passwords are shown, and the text, JSON
    // value and mask flag expected.
    const char *name;
    Field field;
    std::string data; // hex
    bool showPasswords;
    std::string text;
    json value;
    bool masked = false;
};

void PrintTo(const FieldCase &c, std::ostream *os) { *os << c.name; }

class TraceField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(TraceField, ReadsAsPeopleAndScriptsExpect) {
    const FieldCase &c = GetParam();
    // The single field is wrapped in a one-field Layout, so exactly one value must come back.
    const Layout layout{c.field};
    const std::vector<FieldValue> fields = decodeFields(layout, bytesOf(c.data), c.showPasswords);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].text, c.text);
    EXPECT_EQ(fields[0].value, c.value);
    EXPECT_EQ(fields[0].masked, c.masked);
}

// A Word is read low byte first: 34 12 is 0x1234, which is 4660. A Percent is sign and magnitude,
// so 0x85 is -5. Clock bytes are binary (18 is 0x18, year 24), while BcdDate holds year, month and
// day as packed digits. Money and Quantity are 8-byte little-endian doubles: 0x4069B0… is 205.5,
// 0x3FF8… is 1.5, and 0x7FF8… is NaN, which the JSON value carries as the string "nan". Text is
// code page 866 with its trailing blanks dropped. A password that is already "****" in the trace
// stays masked even when passwords are shown.
INSTANTIATE_TEST_SUITE_P(
    Trace, TraceField,
    ::testing::Values(
        FieldCase{"Byte", {"b", Kind::Byte, 1}, "C8", false, "200", 200},
        FieldCase{"Flags", {"f", Kind::Flags, 1}, "05", false, "0x05", 5},
        FieldCase{"CommandRunning", {"c", Kind::Command, 1}, "49", false, "0x49 receipt section", 0x49},
        FieldCase{"NoCommandRunning", {"c", Kind::Command, 1}, "00", false, "none", 0},
        FieldCase{"WordLowByteFirst", {"w", Kind::Word, 2}, "34 12", false, "4660", 0x1234},
        FieldCase{"Address", {"a", Kind::Address, 2}, "9C 10", false, "0x109C", 0x109C},
        FieldCase{"Markup", {"p", Kind::Percent, 1}, "05", false, "5%", 5},
        FieldCase{"DiscountIsSignAndMagnitude", {"p", Kind::Percent, 1}, "85", false, "-5%", -5},
        FieldCase{"PackedDecimal", {"n", Kind::Bcd, 4}, "00 12 34 56", false, "123456", 123456},
        FieldCase{"PackedDecimalWithAHexDigit", {"n", Kind::Bcd, 2}, "1A 00", false, "1A 00 (not decimal)", "1A 00"},
        FieldCase{"PackedDate",
                  {"d", Kind::BcdDate, 3},
                  "24 03 06",
                  false,
                  "06.03.24",
                  {{"day", 6}, {"month", 3}, {"year", 24}}},
        FieldCase{"ClockTime",
                  {"t", Kind::Clock, 5},
                  "06 03 18 09 05",
                  false,
                  "06.03.24 09:05",
                  {{"day", 6}, {"month", 3}, {"year", 24}, {"hour", 9}, {"minute", 5}}},
        FieldCase{"ClockLeftAlone", {"t", Kind::Clock, 5}, "00 00 00 00 00", false, "not set", nullptr},
        FieldCase{"Money", {"m", Kind::Money, 8}, "00 00 00 00 00 B0 69 40", false, "205.50", 205.5},
        FieldCase{"FractionalQuantity", {"q", Kind::Quantity, 8}, "00 00 00 00 00 00 F8 3F", false, "1.5", 1.5},
        FieldCase{"WholeQuantity", {"q", Kind::Quantity, 8}, "00 00 00 00 00 00 00 40", false, "2", 2.0},
        FieldCase{"NotANumber", {"m", Kind::Money, 8}, "00 00 00 00 00 00 F8 7F", false, "nan", "nan"},
        FieldCase{
            "TextInCodePage866WithoutPadding", {"t", Kind::Text, 6}, "95 AB A5 A1 20 20", false, "\"Хлеб\"", "Хлеб"},
        FieldCase{"ControlBytesEscaped", {"t", Kind::Text, kRest}, "1B 76 0A", false, "\"\\x1Bv\\x0A\"", "\\x1Bv\\x0A"},
        FieldCase{"PasswordMasked", {"p", Kind::Password, 4}, "31 32 20 20", false, "****", "****", true},
        FieldCase{"PasswordShown", {"p", Kind::Password, 4}, "31 32 20 20", true, "\"12\"", "12", false},
        FieldCase{
            "PasswordMaskedInTheTraceStaysMasked", {"p", Kind::Password, 4}, "2A 2A 2A 2A", true, "****", "****", true},
        FieldCase{"Raw", {"r", Kind::Raw, kRest}, "00 FF", false, "00 FF", "00 FF"}),
    zelmtest::byName);

TEST(TraceField, DataShortOfTheLayoutGivesTheFieldsItHoldsAndExtraBytesAreNamed) {
    // With "01 02" the Word b lacks a byte, so b is not given and the leftover 02 is named "extra
    // bytes". With "01 02 00 FF", b is 0x0002 and FF is the extra.
    const Layout layout{Field{"a", Kind::Byte, 1}, Field{"b", Kind::Word, 2}};
    const std::vector<FieldValue> shortOf = decodeFields(layout, bytesOf("01 02"), false);
    ASSERT_EQ(shortOf.size(), 2u);
    EXPECT_EQ(shortOf[0].name, "a");
    EXPECT_EQ(shortOf[1].name, "extra bytes");
    EXPECT_EQ(shortOf[1].text, "02");
    const std::vector<FieldValue> longer = decodeFields(layout, bytesOf("01 02 00 FF"), false);
    ASSERT_EQ(longer.size(), 3u);
    EXPECT_EQ(longer[1].value, 2);
    EXPECT_EQ(longer[2].text, "FF");
}

TEST(TraceText, DamagedTextIsShownEscapedAndCut) {
    // Valid UTF-8 passes through. Each byte that is not valid UTF-8 becomes \xNN, and text longer
    // than the limit is cut to the limit plus "…".
    EXPECT_EQ(printable("ok Иванова", 100), "ok Иванова");
    EXPECT_EQ(printable("a\x01\xFF\xC3", 100), "a\\x01\\xFF\\xC3");
    EXPECT_EQ(printable("\xED\xA0\x80", 100), "\\xED\\xA0\\x80") << "a surrogate is not UTF-8";
    EXPECT_EQ(printable(std::string(50, 'x'), 10), std::string(10, 'x') + "…");
}

// ---- the working day the driver traced ----

TEST(TraceShow, EveryRequestOfTheWorkingDayIsACommandItKnows) {
    // The empty options hide passwords. duration_ms divides the span between the first and last
    // time stamps by 1000, so the time stamps count microseconds.
    const json doc = traceJson(workingDay(), "day", {});
    const json xs = exchangesJson(doc);
    ASSERT_EQ(xs.size(), 62u);
    std::multiset<std::string> names;
    for (const json &x : xs) {
        EXPECT_EQ(x["request"]["layout"], "known") << x.dump();
        EXPECT_EQ(x["request"]["crc"], "sound");
        EXPECT_EQ(x["result"]["code"], 0);
        EXPECT_EQ(x["answer"]["status"]["name"], "OK");
        names.insert(x["command"]["name"].get<std::string>());
    }
    EXPECT_EQ(names.count("status poll"), 37u);
    EXPECT_EQ(names.count("administrator password"), 2u);
    EXPECT_EQ(names.count("sale line"), 2u);
    EXPECT_EQ(doc["summary"]["exchanges"], 62);
    EXPECT_EQ(doc["summary"]["failed"], 0);
    EXPECT_EQ(doc["summary"]["unreadable_lines"], 0);
    EXPECT_EQ(doc["summary"]["duration_ms"], (12345949336.0 - 12344930852.0) / 1000.0);
}

// Returns the first field with that name, or nullptr; the tests below dereference it directly.
const json *fieldNamed(const json &fields, const std::string &name) {
    for (const json &f : fields)
        if (f["name"] == name) return &f;
    return nullptr;
}

TEST(TraceShow, FieldsAnswersAndTimingsOfTheWorkingDay) {
    const json xs = exchangesJson(traceJson(workingDay(), "day", {}));
    const json &login = xs[5];
    EXPECT_EQ(login["command"]["hex"], "E0");
    EXPECT_EQ((*fieldNamed(login["request"]["fields"], "name"))["value"], "Ivanova");
    EXPECT_EQ((*fieldNamed(login["request"]["fields"], "code"))["value"], 1);
    EXPECT_EQ(login["line"], 24);
    EXPECT_EQ(login["at_ms"], (12345016303.0 - 12344930852.0) / 1000.0);
    EXPECT_EQ(login["answer_ms"], (12345032546.0 - 12345016303.0) / 1000.0);

    const json &milk = xs[19];
    EXPECT_EQ(milk["command"]["name"], "sale line");
    EXPECT_EQ((*fieldNamed(milk["request"]["fields"], "name"))["value"], "Milk");
    // The goods code is a text field, so it comes back as a string and not a number.
    EXPECT_EQ((*fieldNamed(milk["request"]["fields"], "code"))["value"], "4600001");
    EXPECT_EQ((*fieldNamed(milk["request"]["fields"], "price"))["value"], 80.0);
    EXPECT_EQ((*fieldNamed(milk["request"]["fields"], "quantity"))["value"], 2.0);

    bool sawSubtotal = false, sawCash = false;
    for (const json &x : xs) {
        if (x["command"]["name"] == "subtotal") {
            EXPECT_EQ(x["answer"]["fields"][0]["text"], "205.50");
            sawSubtotal = true;
        }
        if (x["command"]["name"] == "read working memory" &&
            (*fieldNamed(x["request"]["fields"], "address"))["value"] == 0x109C) {
            // The raw bytes at 0x109C are the same double that decodes as 205.50 in the Money
            // case.
            EXPECT_EQ(x["answer"]["fields"][0]["value"], "00 00 00 00 00 B0 69 40");
            sawCash = true;
        }
    }
    EXPECT_TRUE(sawSubtotal);
    EXPECT_TRUE(sawCash);
}

// The same trace is decoded twice: with passwords hidden and with {true}, which shows them.
TEST(TraceShow, PasswordsAreMaskedInFieldsBytesAndTextUnlessAskedFor) {
    const Trace day = workingDay();
    const json masked = traceJson(day, "day", {});
    const json shown = traceJson(day, "day", {true});
    const std::string text = traceText(masked);
    std::vector<std::string> passwords;
    for (const json &x : exchangesJson(shown))
        for (const json &f : x["request"].value("fields", json::array()))
            if (f["kind"] == "password") passwords.push_back(f["value"]);
    // The shown run gives four password values in the order the requests carry them.
    EXPECT_EQ(passwords, (std::vector<std::string>{"0000", "1234", "1234", "0000"}));

    std::size_t maskedFields = 0;
    for (const json &x : exchangesJson(masked)) {
        const std::string hex = x["command"]["hex"];
        if (hex != "AF" && hex != "E0" && hex != "6B") continue;
        // substr(3, 11) skips the "AF " of the command byte and takes the next four hex bytes, so
        // the password's own bytes are replaced by 0x2A in the request's bytes too.
        EXPECT_EQ(x["request"]["bytes"].get<std::string>().substr(3, 11), "2A 2A 2A 2A") << x["request"]["bytes"];
        for (const json &f : x["request"]["fields"])
            if (f["kind"] == "password") {
                EXPECT_EQ(f["value"], "****");
                EXPECT_EQ(f["masked"], true);
                ++maskedFields;
            }
    }
    EXPECT_EQ(maskedFields, 4u);
    EXPECT_EQ(masked["passwords"], "masked");
    EXPECT_NE(text.find("AF administrator password, check: password ****, mark 1 → OK"), std::string::npos) << text;
    // Shown, a password is quoted; its bytes are not shown for a known form.
    for (const char *secret : {"\"0000\"", "\"1234\"", "30 30 30 30", "31 32 33 34"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_NE(traceText(shown).find("password \"0000\""), std::string::npos);
}

// ---- what went wrong, as a support case reads it ----

TEST(TraceShow, RefusalsRetriesAndSilenceAreNamedOnTheExchangesLines) {
    // Five exchanges, one fault each: a refused password (0x87, result 135), a short answer sent
    // again, silence until the time-out (250), an unknown command (0xF9, result 249), and a
    // request whose CRC bytes are 00 00 (128).
    const std::string trace =
        "1 tx AF 31 31 31 31 01 E3 EE\n2 rx 87 22 FF\n3 result 135\n" // wrong password
        "4 tx 3F 50 FF\n5 rx 00\n6 retry short\n7 tx 3F 50 FF\n8 rx 00 00 00 00 00 00 24\n9 result 0\n"
        "10 tx 56 7E 3F\n11 timeout\n12 result 250\n"                     // silence
        "13 tx 4D 01 02 03\n14 rx F9 02 7F\n15 result 249\n"              // unknown command
        "16 tx AF 30 30 30 30 01 00 00\n17 rx 80 E0 BE\n18 result 128\n"; // damaged on the way
    const json doc = traceJson(traceOf(trace), "t", {});
    const std::string text = traceText(doc);
    const json xs = exchangesJson(doc);
    ASSERT_EQ(xs.size(), 5u);
    EXPECT_EQ(xs[0]["answer"]["status"]["name"], "WRONG_PASSWORD");
    EXPECT_NE(text.find("→ 135 WRONG_PASSWORD (Пароль неверен)"), std::string::npos) << text;
    EXPECT_EQ(xs[1]["retries"], json::array({"short"}));
    EXPECT_NE(text.find("retry short; 2 sendings in"), std::string::npos) << text;
    EXPECT_TRUE(xs[2]["answer"].is_null());
    EXPECT_NE(text.find("→ no answer"), std::string::npos);
    EXPECT_NE(text.find("1 time-out; result 250 LINK_DEAD (Нет связи с ФР)"), std::string::npos) << text;
    EXPECT_EQ(xs[3]["request"]["layout"], "unknown command");
    EXPECT_NE(text.find("4D unknown command: 4D 01 02 03 → 249 UNKNOWN_COMMAND"), std::string::npos) << text;
    EXPECT_EQ(xs[4]["request"]["crc"], "wrong");
    EXPECT_NE(text.find("request CRC wrong"), std::string::npos);
    EXPECT_EQ(doc["summary"]["failed"], 4);
    EXPECT_EQ(doc["summary"]["timeouts"], 1);
    EXPECT_EQ(doc["summary"]["unknown_commands"], 1);
    // The unknown command's last two bytes are not its CRC, so two requests count as having a
    // wrong CRC.
    EXPECT_EQ(doc["summary"]["request_crc_wrong"], 2) << "the unknown command's 2 last bytes are no CRC of it either";
}

// ---- any input ----

// Lines made from the working day's by cutting, flipping, splicing and
// inventing, so that the reader meets what a damaged or foreign file holds.
std::string mangled(std::mt19937 &random, const std::vector<std::string> &lines) {
    std::string text;
    // Eight choices; choices 6 and 7 fall to the default and keep the line unchanged, so valid
    // lines still reach the reader between the damaged ones.
    std::uniform_int_distribution<int> what(0, 7), byte(0, 255);
    for (int n = 0; n < 200; ++n) {
        std::string line = lines[random() % lines.size()];
        switch (what(random)) {
        // Cuts the line at a random length from 0 up to its full length.
        case 0: line = line.substr(0, random() % (line.size() + 1)); break;
        case 1:
            if (!line.empty()) line[random() % line.size()] = static_cast<char>(byte(random));
            break;
        case 2: line += " " + lines[random() % lines.size()]; break;
        case 3:
            line.clear();
            // Up to 39 random bytes, including NUL, "\r" and bytes that are not valid UTF-8.
            for (int i = 0, k = static_cast<int>(random() % 40); i < k; ++i) line += static_cast<char>(byte(random));
            break;
        case 4: line = std::to_string(random()) + " " + (random() % 2 ? "tx" : "rx") + " AF 30"; break;
        case 5: line = std::to_string(random()) + " result " + std::to_string(random() % 300); break;
        default: break;
        }
        // About one line in 50 ends in "\r\n", so both line ends meet inside one input.
        text += line + (random() % 50 ? "\n" : "\r\n");
    }
    return text;
}

TEST(TraceShow, AnyInputIsDecodedWithoutAFailure) {
    std::vector<std::string> lines;
    std::ifstream day(kWorkingDay);
    for (std::string line; std::getline(day, line);) lines.push_back(line);
    // A fixed seed makes every run decode the same 300 inputs, so a failing round can be found
    // again by its number.
    std::mt19937 random(20261212);
    for (int round = 0; round < 300; ++round) {
        const std::string input = mangled(random, lines);
        SCOPED_TRACE("round " + std::to_string(round));
        const Trace t = traceOf(input);
        // Each input is decoded both with passwords hidden and with them shown, and each document
        // must survive a dump and parse round trip.
        for (const bool show : {false, true}) {
            const json doc = traceJson(t, "fuzz", {show});
            const std::string text = traceText(doc);
            EXPECT_FALSE(text.empty());
            // One JSON document that any JSON reader takes back.
            EXPECT_EQ(json::parse(doc.dump()), doc);
        }
    }
}

} // namespace
