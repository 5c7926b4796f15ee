// SPDX-License-Identifier: MIT
// The table: one entry for each of the header's 48 functions, in its order.
// Limits are the ones the header gives, so that an argument the driver
// would refuse or quietly cut is refused here first, naming the field.
// Output buffers are the header's sizes, zeroed before the call.
#include "call.h"

#include <ZELMEGH.H>

#include <algorithm>
#include <climits>
#include <cstring>

namespace zelm::calls {
namespace {

// In kopecks, as Money inputs are taken. Such a value does not fit in int32, which is why the
// schema gives Money int64.
constexpr long long kMaxMoney = 9'999'999'999; // 99999999.99
// In thousandths, as Quantity inputs are taken.
constexpr long long kMaxQuantity = 99'999'999; // 99999.999
// Range shared by a goods line's markup and a receipt's discount; below 0 means a discount, above
// 0 a markup.
constexpr long long kMinPercent = -100, kMaxPercent = 127;
// Highest entry of the operation table: entries 0 to 40, 41 in all, for setOperation, getOperation
// and inputChequeBody's opnum.
constexpr long long kLastOperation = 40;
// Highest shift number accepted by the journal reports that take shift numbers.
constexpr long long kLastShift = 3007;

// How many characters: passwords, cashier names and the names of the
// register's tables, as its fields hold them.
constexpr long long kPassword = 4;
// Upper bound for the cashier's name in login and changeKass, whose minimum is 1, so the name
// cannot be empty.
constexpr long long kCashierName = 10;
// Longest line for printText and printTextBuffer; printTextBuffer's stack buffer is one byte
// larger, for the terminating zero.
constexpr long long kPrintedText = 250;

// Every builder below leaves required at its default of true; only optional() turns it off.
Param number(std::string_view name, Kind kind, std::optional<long long> min, std::optional<long long> max,
             std::string_view doc) {
    return Param{name, kind, min, max, doc};
}
Param byte(std::string_view name, long long min, long long max, std::string_view doc) {
    return number(name, Kind::Byte, min, max, doc);
}
// Full unsigned char range, 0 to 255, for bytes with no narrower limit.
Param byte(std::string_view name, std::string_view doc) { return byte(name, 0, UCHAR_MAX, doc); }
Param word(std::string_view name, long long min, long long max, std::string_view doc) {
    return number(name, Kind::Word, min, max, doc);
}
// Full unsigned int range; it exceeds int32, which is why schemaOf declares Word as int64.
Param word(std::string_view name, std::string_view doc) { return word(name, 0, UINT_MAX, doc); }
Param integer(std::string_view name, long long min, long long max, std::string_view doc) {
    return number(name, Kind::Int, min, max, doc);
}
// Full int range, used for the diagnostic record's fields.
Param integer(std::string_view name, std::string_view doc) { return integer(name, INT_MIN, INT_MAX, doc); }
// No bounds: a Bool accepts only JSON true/false and is returned as 0 or 1.
Param flag(std::string_view name, std::string_view doc) { return Param{name, Kind::Bool, {}, {}, doc}; }
// Money for inputs, from 0 to kMaxMoney kopecks.
Param money(std::string_view name, std::string_view doc) { return number(name, Kind::Money, 0, kMaxMoney, doc); }
// Unbounded Money, used for outputs the driver reports, such as cash and subtotal. These are the
// ones that may come back as null.
Param amount(std::string_view name, std::string_view doc) { return number(name, Kind::Money, {}, {}, doc); }
Param text(std::string_view name, long long min, long long max, std::string_view doc) {
    return Param{name, Kind::Text, min, max, doc};
}
// From 1 to kPassword characters: an empty password is refused, and so is one longer than the
// register keeps.
Param password(std::string_view name, std::string_view doc) { return text(name, 1, kPassword, doc); }
Param driverText(std::string_view name, long long min, long long max, std::string_view doc) {
    return Param{name, Kind::DriverText, min, max, doc};
}
Param date(std::string_view name, std::string_view doc) { return Param{name, Kind::Date, {}, {}, doc}; }
Param dateTime(std::string_view name, std::string_view doc) { return Param{name, Kind::DateTime, {}, {}, doc}; }
// Takes a copy. A left-out optional input reads as "" or 0 in the invoker, and given() tells the
// two cases apart.
Param optional(Param p) {
    p.required = false;
    return p;
}

// Local: answered by the driver itself, without the register.
enum class Effect { Local, Reads, Changes, Line };

// Maps Effect onto the three flags: Local sets none; Reads sets only reachesRegister; Changes sets
// changesRegister and reachesRegister; Line sets all three.
Function entry(std::string_view name, std::string_view doc, std::vector<Param> inputs, std::vector<Param> outputs,
               Effect effect, Invoker invoke) {
    const bool changes = effect == Effect::Changes || effect == Effect::Line;
    return Function{
        name,  doc, std::move(inputs), std::move(outputs), changes, effect == Effect::Line, effect != Effect::Local,
        invoke};
}

// Copies at most N-1 bytes and always terminates: a char[31] line gets up to 30 characters plus
// NUL, and a longer source is cut.
template <std::size_t N>
void copyInto(char (&to)[N], const std::string &from) {
    // N-1 leaves room for the terminator even when from fills the array.
    const std::size_t n = std::min(from.size(), N - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// The structures' fields, spread into parameters of their own.
struct NameLine {
    // Parameter name under which the line appears in both setFactoryName and getFactoryName.
    std::string_view name;
    // Member pointer to one of the structure's 31-byte lines; the invokers write and read the line
    // through it.
    char (FactoryName::*line)[31];
};
constexpr NameLine kNameLines[] = {{"fName1", &FactoryName::fName1},
                                   {"fName2", &FactoryName::fName2},
                                   {"fName3", &FactoryName::fName3},
                                   {"fName4", &FactoryName::fName4}};

// One output of testFR, with the doc text that the schema shows.
struct DiagnosticField {
    std::string_view name;
    // Member pointer into the record; testFR's invoker reads each output's value through it.
    int DiagnosticRecord::*field;
    std::string_view doc;
};
// Order here is the order of testFR's outputs, because diagnosticFields and the invoker both walk
// this array.
constexpr DiagnosticField kDiagnosticFields[] = {
    {"totalNumDoc", &DiagnosticRecord::totalNumDoc, "running number of documents"},
    {"totalNumSmen", &DiagnosticRecord::totalNumSmen, "running number of shifts"},
    {"blocking", &DiagnosticRecord::blocking, "lock code"},
    {"ncheck", &DiagnosticRecord::ncheck, "current receipt number within the shift"},
    {"ncdz", &DiagnosticRecord::ncdz, "completed documents"},
    {"ncdn", &DiagnosticRecord::ncdn, "uncompleted documents"},
    {"ncda", &DiagnosticRecord::ncda, "annulled documents"},
    {"ncdzpd", &DiagnosticRecord::ncdzpd, "completed slip documents"},
    {"nsn", &DiagnosticRecord::nsn, "number of the last meter reading"},
    {"numDayResults", &DiagnosticRecord::numDayResults, "day totals in fiscal memory, -1 when none is sound"},
    {"day", &DiagnosticRecord::day, "day of the last sound day total, 0 when none"},
    {"month", &DiagnosticRecord::month, "its month"},
    {"year", &DiagnosticRecord::year, "its year, two digits"},
    {"numReg", &DiagnosticRecord::numReg, "fiscalisations done, 0 to 5"},
    {"numLastReport", &DiagnosticRecord::numLastReport, "number of the last fiscal report"},
};

// Lines take 0 to 30 characters, so an empty line is allowed; 30 is what a 31-byte line holds
// besides its NUL.
std::vector<Param> nameLines(bool input) {
    std::vector<Param> lines;
    for (const NameLine &l : kNameLines)
        lines.push_back(text(l.name, 0, 30,
                             input ? "a line of the enterprise name, may be empty" : "a line of the enterprise name"));
    return lines;
}

// Each field is an unbounded Int output, so its schema carries int32 with no further limits.
std::vector<Param> diagnosticFields() {
    std::vector<Param> fields;
    // Uses the same table testFR's invoker reads, so the declared outputs and the set calls always
    // pair up.
    for (const DiagnosticField &f : kDiagnosticFields) fields.push_back(integer(f.name, f.doc));
    return fields;
}

// Shared by isAlive and getPrnStatus so that both declare the same three outputs the poll template
// sets.
std::vector<Param> pollOutputs() {
    return {byte("cmd", "the command the register is still executing, 0 when idle"),
            byte("prn", "the printer state: 0 ready, 8 not ready, else the printer's fault code"),
            word("flags", "status word: 0x1 shift open, 0x2 document open, 0x4 fiscal, 0x8 journal active")};
}

// One invoker body for both status polls, differing only in the driver function it calls.
template <StatusCode (*Poll)(unsigned char *, unsigned char *, unsigned int *)>
std::uint8_t poll(Call &c) {
    unsigned char cmd = 0, prn = 0;
    unsigned int flags = 0;
    // The outputs are set whatever the status, because Call::outputs requires every declared
    // output.
    const StatusCode s = Poll(&cmd, &prn, &flags);
    c.set("cmd", cmd);
    c.set("prn", prn);
    // Set as an integer, so it comes out as a JSON number; the bit meanings are listed in
    // pollOutputs' doc.
    c.set("flags", flags);
    return s;
}

std::vector<Function> makeTable() {
    std::vector<Function> t;
    // Local: the driver answers from its own table, so this works with no port open.
    t.push_back(entry("getErrorString", "the message of a status code", {byte("errorCode", "any status code")},
                      {driverText("buffer", 0, 255, "the message")}, Effect::Local, [](Call &c) -> std::uint8_t {
                          // 256 bytes against a max of 255, so setText's size check passes and
                          // reads at most 255.
                          char buffer[256] = {};
                          // Capacity handed to the driver, one short of the array so that a zero
                          // byte always remains at the end.
                          unsigned int length = sizeof buffer - 1;
                          const StatusCode s = ZELM_getErrorString(buffer, &length, c.byte("errorCode"));
                          c.set("buffer", buffer);
                          return s;
                      }));
    // Line effect: the only entries, with disconnect, that a service holding the port refuses.
    t.push_back(entry("connect", "opens the serial port with the given number",
                      {byte("portNum", 1, 255, "port number; ZELM_COM<n> or /dev/ttyS<n-1> on Linux")}, {},
                      Effect::Line, [](Call &c) -> std::uint8_t { return ZELM_connect(c.byte("portNum")); }));
    t.push_back(entry("disconnect", "closes the open port", {}, {}, Effect::Line,
                      [](Call &) -> std::uint8_t { return ZELM_disconnect(); }));
    // Answered by the driver itself, like getErrorString.
    t.push_back(entry("getAPIVersion", "the version of the driver's interface", {},
                      {driverText("buffer", 0, 11, "the version text")}, Effect::Local, [](Call &c) -> std::uint8_t {
                          // 12 bytes for an 11-character limit: room for the terminating zero.
                          char buffer[12] = {};
                          const StatusCode s = ZELM_getAPIVersion(buffer);
                          c.set("buffer", buffer);
                          return s;
                      }));
    t.push_back(entry("isAlive", "the register's status poll", {}, pollOutputs(), Effect::Reads, poll<ZELM_isAlive>));
    // Not a pure read: the run of printer requests ends in a line feed, and
    // the printer feeds a line of paper.
    t.push_back(entry("getPrnStatus", "the printer's state, asked for afresh, then the status poll", {}, pollOutputs(),
                      Effect::Changes, poll<ZELM_getPrnStatus>));
    // Among the outputs is a Bytes field of 0 to 253 bytes, matching the local array.
    t.push_back(
        entry("requestLastAnswer", "the register's last answer once more, without its CRC", {},
              {byte("count", "the answer's length without its CRC"),
               Param{"data", Kind::Bytes, 0, 253, "the answer from its status byte on; empty unless the status is 0"}},
              Effect::Reads, [](Call &c) -> std::uint8_t {
                  unsigned char count = 0;
                  // Zeroed, like every output buffer here, so nothing left over from the stack can
                  // reach the reply.
                  unsigned char data[253] = {};
                  const StatusCode s = ZELM_requestLastAnswer(&count, data);
                  c.set("count", count);
                  // Only on success, and never more than the array holds: a count of 5 gives 10
                  // hex digits, and any failing status gives an empty string.
                  c.setBytes("data", data, s == ZELM_STATUS_OK ? std::min<std::size_t>(count, sizeof data) : 0);
                  return s;
              }));
    // The date is declared with max 11 to match its 11-byte array, so setText reads exactly that
    // many bytes.
    t.push_back(entry("getROMVersion", "the firmware's version number and date", {},
                      {byte("version", "the version number"), text("date", 0, 11, "the date, e.g. \"19 Dec 2005\"")},
                      Effect::Reads, [](Call &c) -> std::uint8_t {
                          unsigned char version = 0;
                          char date[11] = {}; // 11 bytes, not terminated
                          const StatusCode s = ZELM_getROMVersion(&version, date);
                          // setText strips the register's trailing spaces from the date.
                          c.set("version", version);
                          c.set("date", date);
                          return s;
                      }));
    // 12 characters plus a terminating zero.
    t.push_back(entry("getSerialNo", "the factory serial number", {}, {text("serial", 0, 12, "12 characters")},
                      Effect::Reads, [](Call &c) -> std::uint8_t {
                          char serial[13] = {};
                          const StatusCode s = ZELM_getSerialNo(serial);
                          c.set("serial", serial);
                          return s;
                      }));
    // Slow on the register's side. All fifteen fields are outputs, set even when the status is a
    // failure.
    t.push_back(entry("testFR", "a diagnostic summary of the register's counters and fiscal memory (slow)", {},
                      diagnosticFields(), Effect::Reads, [](Call &c) -> std::uint8_t {
                          DiagnosticRecord record{};
                          const StatusCode s = ZELM_testFR(&record);
                          // Each value goes through set(int), so it is stored as a JSON number
                          // under its table name.
                          for (const DiagnosticField &f : kDiagnosticFields) c.set(f.name, record.*f.field);
                          return s;
                      }));
    // Only ranges are checked here (day 1 to 31, month 1 to 12), so 31 February passes through to
    // the register.
    t.push_back(entry("setDateTime", "sets the register's clock",
                      {dateTime("dateTime", "the new time; the register judges whether the day exists")}, {},
                      Effect::Changes, [](Call &c) -> std::uint8_t {
                          // Copied to a local so the driver can be given a pointer to it.
                          const DateTimeRecord time = c.date("dateTime");
                          return ZELM_setDateTime(&time);
                      }));
    // The register has no seconds, so the output has five parts.
    t.push_back(entry("getDateTime", "reads the register's clock", {}, {dateTime("dateTime", "the register's time")},
                      Effect::Reads, [](Call &c) -> std::uint8_t {
                          DateTimeRecord time{};
                          const StatusCode s = ZELM_getDateTime(&time);
                          c.set("dateTime", time);
                          return s;
                      }));
    // A non-finite or oversized amount comes out as null, as amount() makes the schema nullable.
    t.push_back(entry("getCash", "the cash in the drawer", {}, {amount("cash", "the cash in the drawer")},
                      Effect::Reads, [](Call &c) -> std::uint8_t {
                          double cash = 0.0;
                          const StatusCode s = ZELM_getCash(&cash);
                          c.set("cash", cash);
                          return s;
                      }));
    // A word rather than a flag: it is the receipt number, and any nonzero value means a shift is
    // open.
    t.push_back(entry("isSmenaOpen", "whether a shift is open", {},
                      {word("isOpen", "the current receipt number in the shift; not 0 while a shift is open")},
                      Effect::Reads, [](Call &c) -> std::uint8_t {
                          unsigned int isOpen = 0;
                          const StatusCode s = ZELM_isSmenaOpen(&isOpen);
                          c.set("isOpen", isOpen);
                          return s;
                      }));
    // Five parts as DateTime, while getRegData's dates are Date and have three.
    t.push_back(entry("getStartSmenaDate", "when the current shift began, or the last one", {},
                      {dateTime("dateTime", "the shift's start")}, Effect::Reads, [](Call &c) -> std::uint8_t {
                          DateTimeRecord time{};
                          const StatusCode s = ZELM_getStartSmenaDate(&time);
                          c.set("dateTime", time);
                          return s;
                      }));
    // Word, so the schema declares int64.
    t.push_back(entry("getNumSmen", "the number of the open shift, or of the one closed last", {},
                      {word("numSmen", "the shift number, 0 before the first shift")}, Effect::Reads,
                      [](Call &c) -> std::uint8_t {
                          unsigned int number = 0;
                          const StatusCode s = ZELM_getNumSmen(&number);
                          c.set("numSmen", number);
                          return s;
                      }));
    // datetime is optional; when it is left out, text() gives "" and the driver receives an empty
    // C string.
    t.push_back(
        entry("login", "logs a cashier in, optionally setting the register's clock",
              {password("admpassword", "the administrator password"), password("password", "the cashier's password"),
               text("name", 1, kCashierName, "the cashier's name"), byte("kode", "the cashier's code"),
               flag("changeDate", "also set the clock from datetime"),
               optional(text("datetime", 0, 10, "\"DDMMYYhhmm\", needed with changeDate")),
               byte("mode", 0, 1, "0 modeLogin, 1 modeLoginNULL")},
              {}, Effect::Changes, [](Call &c) -> std::uint8_t {
                  // The c_str pointers stay valid for the whole call because the strings live
                  // inside the Call.
                  return ZELM_login(c.text("admpassword").c_str(), c.text("password").c_str(), c.text("name").c_str(),
                                    c.byte("kode"), c.flag("changeDate"), c.text("datetime").c_str(), c.byte("mode"));
              }));
    // Same checks as login's cashier fields: passwords of 1 to 4 characters and a name of 1 to 10.
    t.push_back(entry(
        "changeKass", "replaces the working cashier",
        {password("CKadmPass", "the administrator password"), password("CKkassPass", "the new cashier's password"),
         text("CKkassName", 1, kCashierName, "the new cashier's name"), byte("CKkode", "the new cashier's code")},
        {}, Effect::Changes, [](Call &c) -> std::uint8_t {
            return ZELM_changeKass(c.text("CKadmPass").c_str(), c.text("CKkassPass").c_str(),
                                   c.text("CKkassName").c_str(), c.byte("CKkode"));
        }));
    // One password of 1 to 4 characters, like the others.
    t.push_back(entry("setAvtPassword", "sets the authorization password",
                      {password("password", "the authorization password")}, {}, Effect::Changes,
                      [](Call &c) -> std::uint8_t { return ZELM_setAvtPassword(c.text("password").c_str()); }));
    // The driver cuts a longer password to 4 characters: refused here, so
    // that no one is left with a password other than the one they typed.
    t.push_back(entry("changeAdmPassword", "replaces the administrator password",
                      {password("oldPassword", "the password in force"), password("newPassword", "the new password")},
                      {}, Effect::Changes, [](Call &c) -> std::uint8_t {
                          // Both passwords go through password(), so a longer one is refused
                          // before the driver sees it.
                          return ZELM_changeAdmPassword(c.text("oldPassword").c_str(), c.text("newPassword").c_str());
                      }));
    // The type's range is 0 to 4; the rule that type 0 belongs only to entry 0 is stated in the
    // doc text and left to the register.
    t.push_back(entry("setOperation", "writes an entry of the operation table",
                      {password("SOpass", "the administrator password"),
                       byte("opNumber", 0, kLastOperation, "the entry; 0 is the cash put into the drawer"),
                       byte("operType", 0, 4, "0 put (entry 0 only), 1 service, 2 sale, 3 purchase, 4 payment"),
                       text("operName", 1, 19, "the operation's name")},
                      {}, Effect::Changes, [](Call &c) -> std::uint8_t {
                          return ZELM_setOperation(c.text("SOpass").c_str(), c.byte("opNumber"), c.byte("operType"),
                                                   c.text("operName").c_str());
                      }));
    // The name buffer has 20 bytes for a 19-character limit.
    t.push_back(entry("getOperation", "reads an entry of the operation table",
                      {byte("opNumber", 0, kLastOperation, "the entry")},
                      {byte("operType", "the type; 255 when there is none"), text("operName", 0, 19, "the name")},
                      Effect::Reads, [](Call &c) -> std::uint8_t {
                          unsigned char type = 0;
                          char name[20] = {};
                          const StatusCode s = ZELM_getOperation(c.byte("opNumber"), &type, name);
                          c.set("operType", type);
                          c.set("operName", name);
                          return s;
                      }));
    // The rate's range is 0 to 254, and the entry's range is 1 to 8, matching getTax.
    t.push_back(entry("setTax", "writes an entry of the tax table",
                      {password("password", "the administrator password"), byte("taxNumber", 1, 8, "the entry"),
                       byte("taxPercent", 0, 254, "the rate"), text("taxname", 1, 18, "the tax's name")},
                      {}, Effect::Changes, [](Call &c) -> std::uint8_t {
                          return ZELM_setTax(c.text("password").c_str(), c.byte("taxNumber"), c.byte("taxPercent"),
                                             c.text("taxname").c_str());
                      }));
    // The name buffer has 19 bytes for an 18-character limit.
    t.push_back(entry("getTax", "reads an entry of the tax table", {byte("taxNumber", 1, 8, "the entry")},
                      {byte("taxPercent", "the rate; 0 when there is none"), text("taxname", 0, 18, "the name")},
                      Effect::Reads, [](Call &c) -> std::uint8_t {
                          unsigned char percent = 0;
                          char name[19] = {};
                          const StatusCode s = ZELM_getTax(c.byte("taxNumber"), &percent, name);
                          c.set("taxPercent", percent);
                          c.set("taxname", name);
                          return s;
                      }));
    {
        // The two passwords come first, followed by fName1 to fName4, in the order of kNameLines.
        std::vector<Param> inputs{password("password", "the administrator password"),
                                  password("avtPass", "the authorization password")};
        for (Param &line : nameLines(true)) inputs.push_back(line);
        // The structure is zeroed, so a line that was left empty is sent as all zeros.
        t.push_back(entry("setFactoryName", "writes the enterprise name printed on every document", std::move(inputs),
                          {}, Effect::Changes, [](Call &c) -> std::uint8_t {
                              FactoryName name{};
                              // Each converted line of at most 30 characters fits its 31-byte slot
                              // through copyInto.
                              for (const NameLine &l : kNameLines) copyInto(name.*l.line, c.text(l.name));
                              return ZELM_setFactoryName(c.text("password").c_str(), c.text("avtPass").c_str(), name);
                          }));
    }
    // Every line is declared with max 30 inside a 31-byte array, so setText reads at most 30
    // bytes, and padding is stripped.
    t.push_back(entry("getFactoryName", "reads the enterprise name", {}, nameLines(false), Effect::Reads,
                      [](Call &c) -> std::uint8_t {
                          // Zeroed so that a line the driver leaves untouched reads as empty.
                          FactoryName name{};
                          const StatusCode s = ZELM_getFactoryName(&name);
                          for (const NameLine &l : kNameLines) c.set(l.name, name.*l.line);
                          return s;
                      }));
    // Both dates are Date kind, so each comes out as day, month and year only.
    t.push_back(entry(
        "getRegData", "the current registration and journal activation", {},
        {word("RegNumLastBlank", "the registration's last blank number"), date("RegDate", "the registration date"),
         text("RegNo", 0, 12, "the registration number"), text("INN", 0, 12, "the taxpayer number"),
         byte("cntEklzActiv", "journal activations in this registration, 0 to 20"),
         text("EklzNum", 0, 10, "the journal's number"), word("EklzNumLastBlank", "the activation's last blank number"),
         date("EklzDate", "the activation date")},
        Effect::Reads, [](Call &c) -> std::uint8_t {
            // Zeroed locals, so a failing status still sets every output from defined values.
            unsigned int regBlank = 0, journalBlank = 0;
            DateTimeRecord regDate{}, journalDate{};
            // Each array is one byte longer than its declared max (12, 12 and 10), leaving room
            // for a terminator.
            char regNo[13] = {}, inn[13] = {}, journalNo[11] = {};
            unsigned char activations = 0;
            const StatusCode s =
                ZELM_getRegData(&regBlank, &regDate, regNo, inn, &activations, journalNo, &journalBlank, &journalDate);
            c.set("RegNumLastBlank", regBlank);
            c.set("RegDate", regDate);
            c.set("RegNo", regNo);
            c.set("INN", inn);
            c.set("cntEklzActiv", activations);
            c.set("EklzNum", journalNo);
            c.set("EklzNumLastBlank", journalBlank);
            c.set("EklzDate", journalDate);
            return s;
        }));
    // Same 13-byte buffer for a 12-character limit as in getRegData.
    t.push_back(entry("getLastINN", "the taxpayer number of the current registration", {},
                      {text("INN", 0, 12, "the taxpayer number")}, Effect::Reads, [](Call &c) -> std::uint8_t {
                          char inn[13] = {};
                          const StatusCode s = ZELM_getLastINN(inn);
                          c.set("INN", inn);
                          return s;
                      }));
    // A Bool output, so setInteger writes JSON true/false rather than 0 or 1.
    t.push_back(entry("isFisk", "whether the register is in fiscal mode", {}, {flag("flag", "true when fiscal")},
                      Effect::Reads, [](Call &c) -> std::uint8_t {
                          unsigned char fiscal = 0;
                          const StatusCode s = ZELM_isFisk(&fiscal);
                          c.set("flag", fiscal);
                          return s;
                      }));
    // Opens the receipt that inputChequeBody, getResult and closeCheque then work on.
    t.push_back(entry("printChequeHeader", "opens a receipt and prints its header",
                      {byte("driver", 0, 1, "the kind of receipt"), password("password", "the cashier's password"),
                       text("section", 1, 20, "the section's name"), byte("kode", "the section's code"),
                       flag("withTovCheck", "the tov-check variant")},
                      {}, Effect::Changes, [](Call &c) -> std::uint8_t {
                          return ZELM_printChequeHeader(c.byte("driver"), c.text("password").c_str(),
                                                        c.text("section").c_str(), c.byte("kode"),
                                                        c.flag("withTovCheck"));
                      }));
    // Money and Quantity cross the JSON boundary as integers: cost 12345 and unitnumber 1500 reach
    // the driver as 123.45 roubles and 1.5 units.
    t.push_back(
        entry("inputChequeBody", "registers one goods line in the open receipt",
              {byte("chequetype", 0, 1, "1 a return line, 0 a sale"),
               byte("opnum", 0, kLastOperation, "the operation table's entry that makes the line what it is"),
               integer("markup", kMinPercent, kMaxPercent, "percent: below 0 a discount, above a markup"),
               text("waresname", 1, 30, "the goods' name"),
               optional(text("warescode", 0, 10, "the goods' code; empty when left out")),
               optional(text("waresartic", 0, 20, "the goods' article; empty when left out")),
               money("cost", "the price"), number("unitnumber", Kind::Quantity, 0, kMaxQuantity, "the quantity")},
              {}, Effect::Changes, [](Call &c) -> std::uint8_t {
                  // The two optional codes are "" when left out, and the driver receives empty
                  // strings.
                  return ZELM_inputChequeBody(c.byte("chequetype"), c.byte("opnum"), c.integer("markup"),
                                              c.text("waresname").c_str(), c.text("warescode").c_str(),
                                              c.text("waresartic").c_str(), c.money("cost"), c.quantity("unitnumber"));
              }));
    // No inputs; it depends on the register's state from the previous inputChequeBody.
    t.push_back(entry("repeatWare", "sells the last goods line once more", {}, {}, Effect::Changes,
                      [](Call &) -> std::uint8_t { return ZELM_repeatWare(); }));
    // Unbounded Money output, so it may come back as null.
    t.push_back(entry("getResult", "the running subtotal of the open receipt", {}, {amount("subtotal", "the subtotal")},
                      Effect::Reads, [](Call &c) -> std::uint8_t {
                          double subtotal = 0.0;
                          const StatusCode s = ZELM_getResult(&subtotal);
                          c.set("subtotal", subtotal);
                          return s;
                      }));
    // All four payments are Money inputs, from 0 to kMaxMoney kopecks; billnumber is "" when it is
    // left out.
    t.push_back(
        entry("closeCheque", "takes the payments and closes the open receipt",
              {integer("discontPercent", kMinPercent, kMaxPercent, "percent over the whole receipt; 0 none"),
               byte("taxNum", "taxes to apply: bit 0 tax 1 ... bit 7 tax 8"),
               optional(text("billnumber", 0, 20,
                             "the document of a cashless or credit payment: given exactly when one of them is not 0")),
               money("summCash", "cash paid"), money("summCashless", "paid cashless"),
               money("summCredit", "paid on credit"), money("summContainer", "paid by container")},
              {}, Effect::Changes, [](Call &c) -> std::uint8_t {
                  // Each payment is converted from kopecks to roubles by money() just before the
                  // call.
                  return ZELM_closeCheque(c.integer("discontPercent"), c.byte("taxNum"), c.text("billnumber").c_str(),
                                          c.money("summCash"), c.money("summCashless"), c.money("summCredit"),
                                          c.money("summContainer"));
              }));
    // Takes no inputs and declares no outputs, so the reply's outputs is {}.
    t.push_back(entry("cancellation", "annuls the current document", {}, {}, Effect::Changes,
                      [](Call &) -> std::uint8_t { return ZELM_cancellation(); }));
    // A plain word; its values are listed in the doc text.
    t.push_back(entry("getDocStatus", "the register's document status word", {},
                      {word("status", "0 no document, 1 a receipt open, 2 a receipt closing")}, Effect::Reads,
                      [](Call &c) -> std::uint8_t {
                          unsigned int status = 0;
                          const StatusCode s = ZELM_getDocStatus(&status);
                          c.set("status", status);
                          return s;
                      }));
    // Empty text is accepted (min 0) and prints a blank line.
    t.push_back(entry("printText", "prints one line of free text",
                      {text("text", 0, kPrintedText, "the line; empty prints an empty line")}, {}, Effect::Changes,
                      [](Call &c) -> std::uint8_t { return ZELM_printText(c.text("text").c_str()); }));
    // DriverText: the text is converted to the driver's code page here, while the driver's own
    // conversion works on the buffer.
    t.push_back(entry("printTextBuffer", "sends text straight to the printer; \"\\n\" ends a line",
                      {driverText("textbuf", 0, kPrintedText, "the text"),
                       optional(byte("textbufcount", 0, kPrintedText,
                                     "how many bytes to send; the text's length when left out, zeros past its end"))},
                      {}, Effect::Changes, [](Call &c) -> std::uint8_t {
                          // Already converted and limited to 250 bytes by take().
                          const std::string &text = c.text("textbuf");
                          // Converted in place by the driver; what lies past the text is sent
                          // as it is, so zeros rather than whatever the stack held.
                          char buffer[kPrintedText + 1] = {};
                          // The text fits, since 250 bytes go into a 251-byte buffer and the rest
                          // stays zero.
                          copyInto(buffer, text);
                          // Defaults to the converted length, which is at most 250 and so fits an
                          // unsigned char; an explicit count longer than the text sends the
                          // trailing zeros.
                          const auto count = c.given("textbufcount") ? c.byte("textbufcount")
                                                                     : static_cast<unsigned char>(text.size());
                          return ZELM_printTextBuffer(buffer, count);
                      }));
    // Bounded to 0 or 1.
    t.push_back(entry("cutCheque", "cuts the receipt tape", {byte("cutMode", 0, 1, "1 a full cut, 0 a partial one")},
                      {}, Effect::Changes, [](Call &c) -> std::uint8_t { return ZELM_cutCheque(c.byte("cutMode")); }));
    // Bytes are taken as hex (1 to 34 bytes); their count is passed in place of a separate cnt
    // input.
    t.push_back(entry("printBarCode", "prints a barcode",
                      {byte("type", 0, 7, "0 UPC-A, 1 UPC-E, 2 JAN13, 3 JAN8, 4 CODE 39, 5 ITF, 6 CODABAR, 7 CODE 128"),
                       byte("scale", 2, 4, "the scale"), byte("height", 1, 255, "the height"),
                       byte("pos", 0, 5, "the position"), byte("font", 0, 1, "0 Font A, 1 Font B"),
                       byte("align", 0, 3, "the readable text: 0 none, 1 above, 2 below, 3 both"),
                       Param{"data", Kind::Bytes, 1, 34, "the code's bytes, sent as they are; their count is cnt"}},
                      {}, Effect::Changes, [](Call &c) -> std::uint8_t {
                          // A reference into the Call, valid for the duration of the driver call.
                          const std::vector<unsigned char> &data = c.bytes("data");
                          // At most 34 bytes, so the count always fits in an unsigned char.
                          return ZELM_printBarCode(c.byte("type"), c.byte("scale"), c.byte("height"), c.byte("pos"),
                                                   c.byte("font"), c.byte("align"),
                                                   static_cast<unsigned char>(data.size()), data.data());
                      }));
    // Only 4 characters of the password count: a longer one is refused
    // rather than cut.
    t.push_back(entry("blanking", "the shift report: closing (the shift closes) or readings",
                      {password("admpassword", "the administrator password"),
                       number("mode", Kind::SignedByte, 0, 4,
                              "0 modeBlank, 1 modeView, 2 modeBlankBrief, 3 modeViewBrief, 4 modeBlankNULL")},
                      {}, Effect::Changes, [](Call &c) -> std::uint8_t {
                          // The mode is SignedByte, built with number() because no signed builder
                          // exists, and is read back through signedByte().
                          return ZELM_blanking(c.text("admpassword").c_str(), c.signedByte("mode"));
                      }));
    // Word, from 1 to 60000.
    t.push_back(entry("actirovanie", "writes off a printed document by its number",
                      {word("check", 1, 60000, "the document's number")}, {}, Effect::Changes,
                      [](Call &c) -> std::uint8_t { return ZELM_actirovanie(c.word("check")); }));
    // Both ends are bounded by kLastShift; the order of start and finish is not checked here.
    t.push_back(entry("eRepNumSmen", "the journal's report over a range of shift numbers",
                      {byte("type", 0, 1, "0 full, 1 brief"), word("numStart", 1, kLastShift, "the first shift"),
                       word("numFinish", 1, kLastShift, "the last shift")},
                      {}, Effect::Changes, [](Call &c) -> std::uint8_t {
                          return ZELM_eRepNumSmen(c.byte("type"), c.word("numStart"), c.word("numFinish"));
                      }));
    // Dates are Date kind, so hour and minute reach the driver as 0.
    t.push_back(entry(
        "eRepDateSmen", "the journal's report over a range of dates",
        {byte("type", 0, 1, "0 full, 1 brief"), date("dateStart", "the first day"), date("dateFinish", "the last day")},
        {}, Effect::Changes, [](Call &c) -> std::uint8_t {
            // DateTimeRecord values are passed by value, unlike setDateTime, which passes a
            // pointer.
            return ZELM_eRepDateSmen(c.byte("type"), c.date("dateStart"), c.date("dateFinish"));
        }));
    // A single shift number, with the same bounds as eRepNumSmen.
    t.push_back(entry("eRepResultSmen", "the journal's totals of one shift", {word("num", 1, kLastShift, "the shift")},
                      {}, Effect::Changes, [](Call &c) -> std::uint8_t { return ZELM_eRepResultSmen(c.word("num")); }));
    // No inputs and no outputs; only the status comes back.
    t.push_back(entry("eRepResultAct", "the totals of the journal's activation", {}, {}, Effect::Changes,
                      [](Call &) -> std::uint8_t { return ZELM_eRepResultAct(); }));
    // Int kind, so the bound of 99999999 fits an int32.
    t.push_back(entry("eRepDocKPK", "one document from the journal, by its number there",
                      {integer("doc", 0, 99'999'999, "the document's number in the journal")}, {}, Effect::Changes,
                      [](Call &c) -> std::uint8_t { return ZELM_eRepDocKPK(c.integer("doc")); }));
    // Same shift bounds as the other journal reports.
    t.push_back(entry("eRepTape", "the journal's control tape of one shift", {word("num", 1, kLastShift, "the shift")},
                      {}, Effect::Changes, [](Call &c) -> std::uint8_t { return ZELM_eRepTape(c.word("num")); }));
    // Returned in the order entries were pushed, which functions() and find() keep.
    return t;
}

} // namespace

// Built once, on first use, as a function-local static; Call keeps a reference to its Function,
// and that reference stays valid because the table never changes.
const std::vector<Function> &functions() {
    static const std::vector<Function> table = makeTable();
    return table;
}

// The prefix is stripped once, so "ZELM_connect" and "connect" find the same entry; matching is
// exact and case-sensitive.
const Function *find(std::string_view name) {
    constexpr std::string_view kPrefix = "ZELM_";
    if (name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
    // Linear search over the table; the first entry with the name wins.
    for (const Function &f : functions())
        if (f.name == name) return &f;
    return nullptr;
}

} // namespace zelm::calls
