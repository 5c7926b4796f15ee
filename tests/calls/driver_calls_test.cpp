// SPDX-License-Identifier: MIT
// The table of the driver's functions: that it is the header's 48, that
// its schemas describe what call() takes and gives, and, against the
// emulated register, that arguments reach the driver converted (money in
// kopecks, texts in the register's code page) and outputs come back so,
// and that a refused argument is named and nothing is sent.
#include "code_page.h"
#include "memory_map.h"
#include "register_images.h"
#include "support/register_fixture.h"
#include "support/text_codec.h"

#include <driver_calls.h>
#include <status_codes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
namespace calls = zelm::calls;

// ---------------------------------------------------------------------------
// Helpers

// The header's functions in order, up to the banner that sets this driver's
// own additions apart.
std::vector<std::string> headerFunctions() {
    // Reads the header line by line; if it cannot be opened, the loop ends at once and the empty
    // result fails the count check below rather than crashing. The regex keeps the prefix in the
    // captured name, so a line such as "ZELM_CALL ZELM_getCash(" yields "ZELM_getCash", and it
    // takes at most one declaration per line.
    std::ifstream header(ZELM_HEADER_PATH);
    std::vector<std::string> names;
    const std::regex declaration(R"(ZELM_CALL\s+(ZELM_\w+)\s*\()");
    std::smatch m;
    for (std::string line; std::getline(header, line);) {
        // The banner is tested before the declaration, so nothing on the banner's line or after it
        // is collected.
        if (line.find("EXTENSION OF THIS DRIVER") != std::string::npos) break;
        if (std::regex_search(line, m, declaration)) names.push_back(m[1]);
    }
    return names;
}

// Throws instead of returning null, so a misspelt name in a test case fails that test with a
// message instead of dereferencing a null pointer.
const calls::Function &function(const std::string &name) {
    const calls::Function *f = calls::find(name);
    if (!f) throw std::runtime_error("no function " + name);
    return *f;
}

// Keeps the table's own order, so parameterised suites run in the order of calls::functions().
std::vector<std::string> namesWhere(const std::function<bool(const calls::Function &)> &keep) {
    std::vector<std::string> names;
    for (const calls::Function &f : calls::functions())
        if (keep(f)) names.emplace_back(f.name);
    return names;
}

// A set makes the comparison with the parameter names independent of the order in which the schema
// lists its properties.
std::set<std::string> keysOf(const json &object) {
    std::set<std::string> keys;
    for (const auto &item : object.items()) keys.insert(item.key());
    return keys;
}

// Counts UTF-8 code points by skipping continuation bytes (those of the form 10xxxxxx). A two-byte
// Cyrillic letter therefore counts once, which matches how JSON Schema measures minLength and
// maxLength.
std::size_t characters(const std::string &utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// Used for long texts and hex strings, e.g. repeated("31", 35) gives 70 hex digits, or 35 bytes.
std::string repeated(const std::string &s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Where `value` falls outside `schema`, or "" when it fits: the parts of
// the dialect the table's schemas use.
std::string outsideSchema(const json &value, const json &schema, const std::string &path) {
    // Null is checked before the type, so a null value is reported as null and not as the wrong
    // type. It passes only where the schema sets nullable.
    if (value.is_null()) return schema.value("nullable", false) ? "" : path + " is null";
    // at() throws when a schema has no "type", so a malformed schema stops the test instead of
    // silently passing.
    const std::string type = schema.at("type");
    if (type == "integer") {
        if (!value.is_number_integer()) return path + " is not an integer";
        // The bound is compared as signed long long, so a negative value against minimum 0 is
        // caught.
        if (schema.contains("minimum") && value.get<long long>() < schema["minimum"].get<long long>())
            return path + " below its minimum";
        if (schema.contains("maximum") && !value.is_number_unsigned() &&
            value.get<long long>() > schema["maximum"].get<long long>())
            return path + " above its maximum";
        return "";
    }
    if (type == "boolean") return value.is_boolean() ? "" : path + " is not a boolean";
    if (type == "string") {
        if (!value.is_string()) return path + " is not a string";
        const std::string &s = value.get_ref<const std::string &>();
        // Lengths are in characters, not bytes: 18 Cyrillic letters are 36 bytes but pass a
        // maxLength of 18.
        if (schema.contains("minLength") && characters(s) < schema["minLength"].get<std::size_t>())
            return path + " too short";
        if (schema.contains("maxLength") && characters(s) > schema["maxLength"].get<std::size_t>())
            return path + " too long";
        // regex_search is unanchored, so a pattern only constrains the whole text if it carries
        // its own ^ and $. The regex is rebuilt on every call.
        if (schema.contains("pattern") && !std::regex_search(s, std::regex(schema["pattern"].get<std::string>())))
            return path + " does not match its pattern";
        return "";
    }
    if (type == "object") {
        if (!value.is_object()) return path + " is not an object";
        // Required names are checked before the present keys, so a missing key is reported even
        // when an unknown key is also present.
        for (const json &name : schema.value("required", json::array()))
            if (!value.contains(name.get<std::string>())) return path + "." + name.get<std::string>() + " is missing";
        for (const auto &item : value.items()) {
            // Any key absent from properties fails, matching the additionalProperties false that
            // the Schemas test demands. The recursion extends the path, giving messages such as
            // "outputs.dateTime.day is missing".
            if (!schema["properties"].contains(item.key())) return path + "." + item.key() + " is not in the schema";
            if (std::string m = outsideSchema(item.value(), schema["properties"][item.key()], path + "." + item.key());
                !m.empty())
                return m;
        }
        return "";
    }
    // A type outside integer, boolean, string and object fails with its name, so a schema using
    // another type cannot pass unnoticed.
    return path + " has a type the schemas do not use: " + type;
}

// The least value a schema allows: its minimums, its shortest texts, its
// required properties only.
json leastOf(const json &schema) {
    // Integers take their minimum, or 0 when none is given. Strings are '0' repeated minLength
    // times, which is empty when no minLength is set. Objects hold their required properties only,
    // each built recursively.
    const std::string type = schema.at("type");
    if (type == "integer") return schema.value("minimum", 0LL);
    if (type == "boolean") return false;
    if (type == "string") return std::string(schema.value("minLength", std::size_t{0}), '0');
    json object = json::object();
    for (const json &name : schema.value("required", json::array()))
        object[name.get<std::string>()] = leastOf(schema["properties"][name.get<std::string>()]);
    return object;
}

// The greatest: maximums, and texts at full length in Cyrillic, which a
// field must hold at one byte a character.
json greatestOf(const json &schema) {
    // Integers take their maximum, or 0 when none is set. Unlike leastOf, an object here gets
    // every property, optional ones included, each at its own greatest value.
    const std::string type = schema.at("type");
    if (type == "integer") return schema.value("maximum", 0LL);
    if (type == "boolean") return true;
    if (type == "string") {
        const std::size_t length = schema.value("maxLength", std::size_t{0});
        // A patterned text gets pairs of "ff", which suits a hex pattern: a maxLength of 6 gives
        // "ffffff", while an odd 7 gives the same 6 digits. Other texts get maxLength copies of
        // "Ж", two UTF-8 bytes each but one byte in the register's code page.
        return schema.contains("pattern") ? repeated("ff", length / 2) : repeated("Ж", length);
    }
    json object = json::object();
    for (const auto &item : schema["properties"].items()) object[item.key()] = greatestOf(item.value());
    return object;
}

// Arguments the driver takes only together: entry 0 of the operation table
// with type 0 and no other; a bill number with a cashless or credit
// payment and only then; the clock's setting with the log-in's date.
void pairUp(const std::string &function, json &args) {
    // Once changeDate is true, the login also needs a datetime text.
    if (function == "login" && args["changeDate"] == true) args["datetime"] = "1403241200";
    // If either opNumber or operType is nonzero, both are made nonzero. For example, opNumber at
    // its maximum with operType 0 becomes operType 2, and operType at its maximum with opNumber 0
    // becomes opNumber 1.
    if (function == "setOperation" && (args["opNumber"] != 0 || args["operType"] != 0)) {
        if (args["opNumber"] == 0) args["opNumber"] = 1;
        if (args["operType"] == 0) args["operType"] = 2;
    }
    // leastOf gives only the required keys, so billnumber is present here only on the try that
    // sets billnumber itself.
    if (function == "closeCheque") {
        const bool needsBill = args["summCashless"] != 0 || args["summCredit"] != 0;
        if (needsBill && !args.contains("billnumber")) args["billnumber"] = "1";
        // A bill number without a cashless or credit payment is given one kopeck cashless, so that
        // the bill number is wanted.
        if (!needsBill && args.contains("billnumber")) args["summCashless"] = 1;
    }
}

// The codes of the driver's own argument checks.
bool refusedByTheDriver(int status, bool sentSomething) {
    // WRONG_RECEIPT_NUMBER counts as the driver's own refusal only when no request reached the
    // emulator. Once something was sent, that code is not treated as a refusal of the argument.
    return status == ZELM_STATUS_BAD_PARAMETER || status == ZELM_STATUS_BAD_TEXT_LENGTH ||
           status == ZELM_STATUS_MISSING_TEXT || (status == ZELM_STATUS_WRONG_RECEIPT_NUMBER && !sentSomething);
}

// The driver's message for a code, in UTF-8: a second opinion on the reply's.
std::string driverMessage(int code) {
    // The buffer is zeroed and the length is one short of its size, so the text always ends in a
    // zero byte. The code is narrowed to unsigned char before the call.
    char text[256] = {};
    unsigned int length = sizeof text - 1;
    ZELM_getErrorString(text, &length, static_cast<unsigned char>(code));
    return zelmtest::fromCp1251(text);
}

// Copies the double's 8 bytes in host byte order straight into the working memory's Cash slot. The
// reads below expect the driver to turn that value into kopecks.
void setCash(emu::RegisterCore &core, double amount) {
    zelmtest::Bytes raw(8);
    std::memcpy(raw.data(), &amount, 8);
    core.writeWorking(emu::wm::Cash, raw);
}

// A fiscalised register with a cashier at work (password "1234"), the
// driver connected to it.
class OnFiscalRegister : public zelmtest::OnEmulator {
protected:
    // The register is configured before OnEmulator::SetUp runs, so the driver connects to a
    // register that is already fiscalised and has its cashier. The cashier's name is padded with
    // spaces to ten characters and stored in 866.
    void SetUp() override {
        reg.emulator.configure([](emu::RegisterCore &core) {
            emu::makeFiscalised(core);
            core.setCashier(emu::Cashier{"1234", emu::cp866("Иванова   "), 1});
        });
        OnEmulator::SetUp();
    }

    // The reply of a call whose arguments must be taken.
    json reply(const std::string &name, const json &args = json::object()) {
        // ok says only that the table took the arguments; the register's verdict is the reply's
        // status, which callers check separately.
        const calls::CallResult r = calls::call(function(name), args);
        EXPECT_TRUE(r.ok) << name << ": " << r.field << ": " << r.error;
        return r.reply;
    }
    json outputs(const std::string &name, const json &args = json::object()) {
        const json r = reply(name, args);
        // The -1 default makes a reply without a status fail. When the reply carries no outputs,
        // an empty object is returned.
        EXPECT_EQ(r.value("status", -1), 0) << name << ": " << r.dump();
        return r.value("outputs", json::object());
    }

    std::vector<std::string> tape() {
        std::vector<std::string> lines;
        // The tape is read inside configure, the same way the tests reach the core elsewhere.
        reg.emulator.configure([&](emu::RegisterCore &core) { lines = core.tape(); });
        return lines;
    }
    // Matches a substring within one tape line, so a text split over two lines is not found.
    bool printed(const std::string &text) {
        for (const std::string &line : tape())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// ---------------------------------------------------------------------------
// The table against the header

TEST(Table, HoldsTheHeadersFunctionsInItsOrder) {
    // The prefix is added because headerFunctions keeps it on the names it captures.
    std::vector<std::string> table;
    for (const calls::Function &f : calls::functions()) table.push_back("ZELM_" + std::string(f.name));
    const std::vector<std::string> header = headerFunctions();
    // ASSERT stops the test here, so a wrongly parsed header is not compared entry by entry.
    ASSERT_EQ(header.size(), 48u) << "the header's functions before its extension";
    // Vector equality checks order as well as membership.
    EXPECT_EQ(table, header);
}

TEST(Table, FindsANameWithOrWithoutThePrefixAndNothingElse) {
    // find takes the prefix, but it is case-sensitive and strips it only once: "getcash", a bare
    // "ZELM_", "" and "ZELM_ZELM_getCash" all give null. Names absent from the table give null
    // too.
    ASSERT_NE(calls::find("getCash"), nullptr);
    EXPECT_EQ(calls::find("ZELM_getCash"), calls::find("getCash"));
    EXPECT_EQ(calls::find("getCash")->name, "getCash");
    for (const char *absent : {"connectDevice", "ZELM_connectDevice", "doCommand", "ZELM_doCommand", "getcash", "ZELM_",
                               "", "ZELM_ZELM_getCash"})
        EXPECT_EQ(calls::find(absent), nullptr) << absent;
}

TEST(Table, OnlyConnectAndDisconnectOwnTheLine) {
    // ownsLine marks exactly these two functions, in table order.
    EXPECT_EQ(namesWhere([](const calls::Function &f) { return f.ownsLine; }),
              (std::vector<std::string>{"connect", "disconnect"}));
}

// ---------------------------------------------------------------------------
// Schemas

class Schemas : public ::testing::TestWithParam<std::string> {};

// Each function's arguments and result schemas are checked against its input and output parameter
// lists, by the same rules for both sides.
TEST_P(Schemas, DescribeTheInputsAndOutputsByName) {
    const calls::Function &f = function(GetParam());
    const struct {
        const char *which;
        json schema;
        const std::vector<calls::Param> &params;
        bool input;
    } sides[] = {{"arguments", calls::argumentsSchema(f), f.inputs, true},
                 {"result", calls::resultSchema(f), f.outputs, false}};
    for (const auto &side : sides) {
        SCOPED_TRACE(side.which);
        const json &s = side.schema;
        ASSERT_TRUE(s.is_object());
        EXPECT_EQ(s.value("type", ""), "object");
        // The default is true, so a schema that leaves out additionalProperties fails.
        EXPECT_EQ(s.value("additionalProperties", true), false);
        std::set<std::string> names, required;
        for (const calls::Param &p : side.params) {
            names.emplace(p.name);
            // Every output is required, while an input is required only when its parameter says
            // so.
            if (!side.input || p.required) required.emplace(p.name);
        }
        EXPECT_EQ(keysOf(s.at("properties")), names);
        // When no property is required, the "required" key must be absent altogether.
        if (required.empty()) {
            EXPECT_FALSE(s.contains("required")) << "OpenAPI 3.0 wants a non-empty list";
        } else {
            EXPECT_EQ(std::set<std::string>(s["required"].begin(), s["required"].end()), required);
        }
        for (const auto &item : s["properties"].items()) {
            const json &p = item.value();
            EXPECT_TRUE(p.contains("type")) << item.key();
            EXPECT_FALSE(p.value("description", "").empty()) << item.key();
            if (p.contains("minimum") && p.contains("maximum")) {
                // The bounds are compared as json values, so two numbers are compared numerically.
                EXPECT_LE(p["minimum"], p["maximum"]) << item.key();
            }
            if (side.input && p["type"] == "string") {
                // Every input text must carry maxLength; without one, greatestOf would build an
                // empty text and the extremes test would not reach the field's full width.
                EXPECT_TRUE(p.contains("maxLength")) << item.key();
            }
        }
    }
}

// The function's name serves as the gtest parameter name.
INSTANTIATE_TEST_SUITE_P(EveryFunction, Schemas,
                         ::testing::ValuesIn(namesWhere([](const calls::Function &) { return true; })),
                         [](const auto &info) { return info.param; });

// ---------------------------------------------------------------------------
// Every function called through the table

class EveryFunction : public OnFiscalRegister, public ::testing::WithParamInterface<std::string> {
protected:
    // The call with `args`, which must be taken; its reply must be whole
    // and its outputs as the result schema says.
    json callTaken(const json &args) {
        // Requests are cleared first, so requests() afterwards shows only this call's traffic,
        // which refusedByTheDriver relies on.
        const calls::Function &f = function(GetParam());
        reg.emulator.clearRequests();
        const calls::CallResult r = calls::call(f, args);
        EXPECT_TRUE(r.ok) << args.dump() << ": " << r.field << ": " << r.error;
        // An empty object is returned when the call was not taken, so the caller reads status -1
        // and the remaining checks are skipped.
        if (!r.ok) return json::object();
        EXPECT_EQ(r.reply.value("function", ""), f.name);
        const int status = r.reply.value("status", -1);
        // The status name and message must agree with the status code, and the message must match
        // the driver's own getErrorString text.
        EXPECT_EQ(r.reply.value("name", ""), zelm::statusName(static_cast<zelm::Status>(status)));
        EXPECT_EQ(r.reply.value("message", ""), driverMessage(status));
        // A reply without outputs gives null, and null fails the result schema unless it is
        // nullable.
        EXPECT_EQ(outsideSchema(r.reply.value("outputs", json()), calls::resultSchema(f), "outputs"), "");
        return r.reply;
    }
};

// The least arguments the schema allows, then each argument at its
// greatest: the table takes them all, and the driver never refuses one as
// out of range or too long, so the table's limits are within the driver's.
TEST_P(EveryFunction, TakesItsSchemasExtremesAndTheDriverDoesToo) {
    // The tries are the least arguments, then one try per property at its greatest with the rest
    // at their least. That makes 1 + the number of properties, and a failure points to a single
    // argument.
    const calls::Function &f = function(GetParam());
    const json schema = calls::argumentsSchema(f);
    const json least = leastOf(schema);
    std::vector<json> tries{least};
    for (const auto &item : schema["properties"].items()) {
        json args = least;
        args[item.key()] = greatestOf(item.value());
        // The pairing runs after the extreme is set, e.g. summCredit at its maximum gains
        // billnumber "1".
        pairUp(GetParam(), args);
        tries.push_back(args);
    }
    for (const json &args : tries) {
        const json r = callTaken(args);
        const int status = r.value("status", -1);
        // Any status other than the driver's argument codes passes, including refusals that come
        // from the register.
        EXPECT_FALSE(refusedByTheDriver(status, !reg.emulator.requests().empty()))
            << args.dump() << " refused by the driver: " << status;
    }
}

// Functions that own the line are left out here; connecting and disconnecting are covered by the
// Line test.
INSTANTIATE_TEST_SUITE_P(Calls, EveryFunction,
                         ::testing::ValuesIn(namesWhere([](const calls::Function &f) { return !f.ownsLine; })),
                         [](const auto &info) { return info.param; });

// What the register holds and has printed: a read leaves all of it alone.
struct Holdings {
    // Byte-for-byte snapshots of both memories and the tape; the defaulted == compares all three.
    zelmtest::Bytes working, fiscal;
    std::vector<std::string> tape;
    bool operator==(const Holdings &) const = default;
};

// With a receipt open and a line in it, so that every read has something
// to give: the subtotal, the last answer.
class EveryRead : public EveryFunction {
protected:
    // A receipt is opened and a line entered through direct driver calls, not through the table.
    // ASSERT stops the test if the register refuses either call.
    void SetUp() override {
        EveryFunction::SetUp();
        ASSERT_EQ(ZELM_printChequeHeader(0, "1234", "1", 1, 0), 0);
        ASSERT_EQ(ZELM_inputChequeBody(0, 1, 0, "X", "", "", 1.0, 1.0), 0);
    }

    Holdings holdings() {
        Holdings h;
        reg.emulator.configure([&](emu::RegisterCore &core) {
            // Each memory is read from offset 0 to its full size, so a change anywhere in it shows
            // up.
            h.working = core.workingMemory().read(0, core.workingMemory().size());
            h.fiscal = core.fiscalMemory().read(0, core.fiscalMemory().size());
            h.tape = core.tape();
        });
        return h;
    }
};

TEST_P(EveryRead, LeavesTheRegisterAsItWas) {
    const Holdings before = holdings();
    // Each read is called once with its least arguments and must succeed.
    const json r = callTaken(leastOf(calls::argumentsSchema(function(GetParam()))));
    EXPECT_EQ(r.value("status", -1), 0);
    EXPECT_TRUE(holdings() == before) << "printed or stored something";
}

// The reads are the functions whose changesRegister flag is false.
INSTANTIATE_TEST_SUITE_P(Calls, EveryRead,
                         ::testing::ValuesIn(namesWhere([](const calls::Function &f) { return !f.changesRegister; })),
                         [](const auto &info) { return info.param; });

// ---------------------------------------------------------------------------
// Reads: outputs as JSON carries them

struct ReadCase {
    // label names the test case. outputs holds only the outputs checked, and any others in the
    // reply are ignored. setUp is optional and runs on the core before the call.
    const char *label;
    const char *function;
    json args;
    int status;
    json outputs; // the outputs looked at, with their values
    std::function<void(emu::RegisterCore &)> setUp = {};
};

// Lets gtest print the label instead of a byte dump of the case.
void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.label; }

class Reads : public OnFiscalRegister, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Reads, GiveTheRegistersValues) {
    const ReadCase &c = GetParam();
    // setUp runs after the fixture has fiscalised the register, so a case that assigns a fresh
    // RegisterCore undoes all of that.
    if (c.setUp) reg.emulator.configure(c.setUp);
    const json r = reply(c.function, c.args);
    EXPECT_EQ(r.value("status", -1), c.status) << r.dump();
    const json got = r.value("outputs", json::object());
    // A missing output reads as null, so it fails against any expected value.
    for (const auto &item : c.outputs.items()) EXPECT_EQ(got.value(item.key(), json()), item.value()) << item.key();
}

// The empty argument object used by functions that take no inputs.
const json kNoArguments = json::object();

// Cases that assign a default RegisterCore stand for a new, unfiscalised register. Cases with a
// nonzero status still compare their outputs, e.g. operType 255 and an empty name for an operation
// never written. Texts are expected in UTF-8, whether the register holds them in 866 or the driver
// gives them in 1251.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reads,
    ::testing::Values(
        // 1234.56 and 0.29 are not exact in binary: a truncating conversion
        // loses a kopeck on them.
        ReadCase{"CashInKopecks",
                 "getCash",
                 kNoArguments,
                 0,
                 {{"cash", 123456}},
                 [](emu::RegisterCore &core) { setCash(core, 1234.56); }},
        ReadCase{"CashOfAFewKopecks",
                 "getCash",
                 kNoArguments,
                 0,
                 {{"cash", 29}},
                 [](emu::RegisterCore &core) { setCash(core, 0.29); }},
        ReadCase{"SerialNumber", "getSerialNo", kNoArguments, 0, {{"serial", "000000012345"}}},
        ReadCase{"NoSerialNumberOnANewRegister",
                 "getSerialNo",
                 kNoArguments,
                 ZELM_STATUS_NO_SERIAL_NUMBER,
                 {{"serial", ""}},
                 [](emu::RegisterCore &core) { core = emu::RegisterCore(); }},
        ReadCase{"ShiftOpenIsTheReceiptNumber",
                 "isSmenaOpen",
                 kNoArguments,
                 0,
                 {{"isOpen", 3}},
                 [](emu::RegisterCore &core) {
                     // Two bytes, low byte first, so isOpen reads 3.
                     core.writeWorking(emu::wm::ReceiptNumber, {3, 0});
                 }},
        ReadCase{"NoShiftOpen", "isSmenaOpen", kNoArguments, 0, {{"isOpen", 0}}},
        ReadCase{"ShiftStartAsDateTime",
                 "getStartSmenaDate",
                 kNoArguments,
                 0,
                 {{"dateTime", {{"day", 6}, {"month", 3}, {"year", 24}, {"hour", 9}, {"minute", 0}}}}},
        ReadCase{"ShiftNumber", "getNumSmen", kNoArguments, 0, {{"numSmen", 3}}},
        ReadCase{"OperationNameFromCp866",
                 "getOperation",
                 {{"opNumber", 1}},
                 0,
                 {{"operType", operSale}, {"operName", "Продажа"}}},
        ReadCase{"OperationNeverWritten",
                 "getOperation",
                 {{"opNumber", 7}},
                 ZELM_STATUS_NO_SUCH_OPERATION,
                 {{"operType", 255}, {"operName", ""}}},
        ReadCase{"TaxFromCp866", "getTax", {{"taxNumber", 1}}, 0, {{"taxPercent", 20}, {"taxname", "НДС 20%"}}},
        ReadCase{"TaxNeverWritten",
                 "getTax",
                 {{"taxNumber", 8}},
                 ZELM_STATUS_NO_SUCH_TAX,
                 {{"taxPercent", 0}, {"taxname", ""}}},
        ReadCase{"EnterpriseNameLinesInOrder",
                 "getFactoryName",
                 kNoArguments,
                 0,
                 {{"fName1", "ООО \"Ромашка\""},
                  {"fName2", "г. Москва, ул. Садовая, д. 1"},
                  {"fName3", "ИНН 770123456789"},
                  {"fName4", "Спасибо за покупку!"}}},
        ReadCase{"Registration",
                 "getRegData",
                 kNoArguments,
                 0,
                 {{"RegNumLastBlank", 1},
                  {"RegDate", {{"day", 1}, {"month", 3}, {"year", 24}}},
                  {"RegNo", "000000678901"},
                  {"INN", "770123456789"},
                  {"cntEklzActiv", 1},
                  {"EklzNum", "1234567890"},
                  {"EklzNumLastBlank", 1},
                  {"EklzDate", {{"day", 1}, {"month", 3}, {"year", 24}}}}},
        ReadCase{"NoRegistration",
                 "getLastINN",
                 kNoArguments,
                 ZELM_STATUS_NO_DATA,
                 {{"INN", ""}},
                 [](emu::RegisterCore &core) { core = emu::RegisterCore(); }},
        ReadCase{"Fiscal", "isFisk", kNoArguments, 0, {{"flag", true}}},
        ReadCase{"NotFiscal",
                 "isFisk",
                 kNoArguments,
                 0,
                 {{"flag", false}},
                 [](emu::RegisterCore &core) { core = emu::RegisterCore(); }},
        ReadCase{"StatusWord", "isAlive", kNoArguments, 0, {{"cmd", 0}, {"prn", 0}, {"flags", 0x4 | 0x8}}},
        ReadCase{"Firmware", "getROMVersion", kNoArguments, 0, {{"version", 1}, {"date", "19 Dec 2005"}}},
        ReadCase{"ErrorMessageFrom1251", "getErrorString", {{"errorCode", 135}}, 0, {{"buffer", "Пароль неверен"}}},
        ReadCase{"ApiVersionFrom1251", "getAPIVersion", kNoArguments, 0, {{"buffer", "ВЕРСИЯ 5.10"}}},
        ReadCase{"Diagnostics",
                 "testFR",
                 kNoArguments,
                 0,
                 {{"totalNumDoc", 47},
                  {"totalNumSmen", 4},
                  {"ncdz", 42},
                  {"ncda", 2},
                  {"numDayResults", 3},
                  {"day", 6},
                  {"month", 3},
                  {"year", 24},
                  {"numReg", 1},
                  {"numLastReport", 3}}}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Writes, and what the register then holds

class Writes : public OnFiscalRegister {};

// A round trip alone would pass with any code page used both ways: the
// register's memory must hold the name in 866.
TEST_F(Writes, ATaxNameReachesTheRegisterIn866AndComesBack) {
    // The name uses ё, Ё and №, each of which the code page has to map for the stored bytes to
    // match.
    const std::string name = "НДС 10% ёЁ№";
    EXPECT_EQ(reply("setTax", {{"password", "0000"}, {"taxNumber", 2}, {"taxPercent", 10}, {"taxname", name}})
                  .value("status", -1),
              0);
    zelmtest::Bytes stored;
    // The first of the 19 bytes read is left out of the comparison; the remaining 18 are the name
    // field.
    reg.emulator.configure([&](emu::RegisterCore &core) { stored = core.readWorking(0x300 + 32, 19); });
    std::string padded = emu::cp866(name);
    // In 866 each character is one byte, so the 11-character name is followed by 7 spaces to fill
    // 18 bytes.
    padded.resize(18, ' ');
    EXPECT_EQ(std::string(stored.begin() + 1, stored.end()), padded);
    // Reading it back gives UTF-8 again, with the trailing padding removed.
    EXPECT_EQ(outputs("getTax", {{"taxNumber", 2}}), (json{{"taxPercent", 10}, {"taxname", name}}));
}

TEST_F(Writes, AnOperationWrittenIsReadBack) {
    EXPECT_EQ(reply("setOperation",
                    {{"SOpass", "0000"}, {"opNumber", 40}, {"operType", operPayment}, {"operName", "Ремонт обуви"}})
                  .value("status", -1),
              0);
    EXPECT_EQ(outputs("getOperation", {{"opNumber", 40}}),
              (json{{"operType", operPayment}, {"operName", "Ремонт обуви"}}));
}

TEST_F(Writes, TheEnterpriseNamesLinesKeepTheirPlaces) {
    // The automation password is set first, so that the avtPass given to setFactoryName matches
    // it.
    EXPECT_EQ(reply("setAvtPassword", {{"password", "5678"}}).value("status", -1), 0);
    // An empty second line must read back empty, so the third and fourth lines stay in their
    // places.
    const json lines = {{"fName1", "Первая"}, {"fName2", ""}, {"fName3", "Третья"}, {"fName4", "Четвёртая строка"}};
    json args = lines;
    args["password"] = "0000";
    args["avtPass"] = "5678";
    EXPECT_EQ(reply("setFactoryName", args).value("status", -1), 0);
    EXPECT_EQ(outputs("getFactoryName"), lines);
}

TEST_F(Writes, TheClockIsSetAndReadAsDateTime) {
    EXPECT_EQ(
        reply("setDateTime", {{"dateTime", {{"day", 14}, {"month", 3}, {"year", 24}, {"hour", 12}, {"minute", 0}}}})
            .value("status", -1),
        0);
    const json now = outputs("getDateTime").value("dateTime", json::object());
    EXPECT_EQ(now.value("day", 0), 14);
    EXPECT_EQ(now.value("month", 0), 3);
    EXPECT_EQ(now.value("year", 0), 24);
    EXPECT_EQ(now.value("hour", -1), 12);
    // The emulator's clock runs on from 12:00, so the minute read back may be 0 or 1.
    EXPECT_LE(now.value("minute", 99), 1) << "a minute may pass, no more";
}

TEST_F(Writes, TheRegisterJudgesADayThatDoesNotExist) {
    // The table takes day 31 and month 4 separately, as each is within range; only the register
    // rejects the date as a whole, and its status, name and message come back in the reply.
    const json r =
        reply("setDateTime", {{"dateTime", {{"day", 31}, {"month", 4}, {"year", 24}, {"hour", 10}, {"minute", 0}}}});
    EXPECT_EQ(r.value("status", -1), ZELM_STATUS_WRONG_DATE_TIME);
    EXPECT_EQ(r.value("name", ""), "WRONG_DATE_TIME");
    EXPECT_EQ(r.value("message", ""), "Неверная дата или время");
}

// Money goes in as kopecks and comes out as kopecks, quantities as
// thousandths: 45.99 x 1.5 is 68.985, which the register rounds to 68.99.
TEST_F(Writes, AReceiptInKopecksAndThousandths) {
    EXPECT_EQ(reply("printChequeHeader",
                    {{"driver", 0}, {"password", "1234"}, {"section", "Отдел 1"}, {"kode", 1}, {"withTovCheck", false}})
                  .value("status", -1),
              0);
    EXPECT_EQ(reply("inputChequeBody", {{"chequetype", 0},
                                        {"opnum", 1},
                                        {"markup", 0},
                                        {"waresname", "Хлеб ржаной"},
                                        {"cost", 4599},
                                        {"unitnumber", 1500}})
                  .value("status", -1),
              0);
    // Status 1 while the receipt is open with a line in it.
    EXPECT_EQ(outputs("getDocStatus"), (json{{"status", 1}}));
    EXPECT_EQ(outputs("getResult"), (json{{"subtotal", 6899}}));
    // summCash 10000 is 100.00 tendered; getCash afterwards shows 6899, so the cash grows by the
    // sale, not by the amount tendered.
    EXPECT_EQ(reply("closeCheque", {{"discontPercent", 0},
                                    {"taxNum", 0},
                                    {"summCash", 10000},
                                    {"summCashless", 0},
                                    {"summCredit", 0},
                                    {"summContainer", 0}})
                  .value("status", -1),
              0);
    EXPECT_EQ(outputs("getCash"), (json{{"cash", 6899}}));
    EXPECT_TRUE(printed("Хлеб ржаной"));
}

TEST_F(Writes, FreeTextIsPrintedIn866) {
    // "№" and the Cyrillic letters must be converted to 866 for the tape to match.
    EXPECT_EQ(reply("printText", {{"text", "Привет, мир: №5"}}).value("status", -1), 0);
    EXPECT_TRUE(printed("Привет, мир: №5"));
}

// The printer buffer goes to the driver in 1251, which it turns into 866
// itself; given 866 it would print something else.
TEST_F(Writes, TheBufferIsPrintedAfterTheDriversOwnConversion) {
    // The text goes in as UTF-8 and may contain a line break here, unlike printText, which refuses
    // one.
    EXPECT_EQ(reply("printTextBuffer", {{"textbuf", "Итого по чеку\n"}}).value("status", -1), 0);
    EXPECT_TRUE(printed("Итого по чеку"));
}

TEST_F(Writes, BarcodeBytesGoAsTheHexSays) {
    EXPECT_EQ(
        reply("printBarCode",
              {{"type", 7}, {"scale", 2}, {"height", 80}, {"pos", 0}, {"font", 0}, {"align", 2}, {"data", "01A2fF"}})
            .value("status", -1),
        0);
    // Mixed-case hex input "01A2fF" becomes the bytes 01 A2 FF, which the tape shows in upper
    // case.
    EXPECT_TRUE(printed("HEX 01 A2 FF"));
}

TEST_F(Writes, TheLastAnswerComesBackAsHex) {
    // Any answered request leaves a last answer to fetch.
    outputs("getTax", {{"taxNumber", 1}});
    const json out = outputs("requestLastAnswer");
    const int count = out.value("count", 0);
    const std::string data = out.value("data", "");
    ASSERT_GT(count, 0);
    // Two hex digits per byte, so 5 bytes give a 10-character string.
    EXPECT_EQ(data.size(), 2u * count);
    EXPECT_EQ(data.substr(0, 2), "00") << "the status byte of an answer taken";
}

// ---------------------------------------------------------------------------
// Refused arguments: named, and nothing sent

struct Refused {
    // field is the dotted path the refusal must name, e.g. "dateStart.month", or empty when the
    // whole argument value is refused.
    const char *label;
    const char *function;
    json args;
    const char *field;
};

void PrintTo(const Refused &c, std::ostream *os) { *os << c.label; }

class RefusedArguments : public OnFiscalRegister, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedArguments, NameTheFieldAndSendNothing) {
    const Refused &c = GetParam();
    // Called directly, not through reply(), because reply() expects the call to be taken.
    const calls::CallResult r = calls::call(function(c.function), c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.field, c.field);
    EXPECT_FALSE(r.error.empty());
    // The top-level key is everything before the first dot, e.g. "dateStart" from
    // "dateStart.month", and the error text must mention it. An empty field gives an empty key,
    // which every error text contains.
    const std::string top = r.field.substr(0, r.field.find('.'));
    EXPECT_NE(r.error.find(top), std::string::npos) << r.error;
    // A refused call carries no reply at all, not even a status.
    EXPECT_TRUE(r.reply.is_null());
    // Nothing may have gone out to the register.
    EXPECT_TRUE(sent().empty());
}

// A valid date that the date cases change one part of at a time.
const json kDay = {{"day", 1}, {"month", 3}, {"year", 24}};

// date is taken by value, so kDay itself is left unchanged; the same holds for without and with.
json withPart(json date, const std::string &part, const json &value) {
    date[part] = value;
    return date;
}

json without(json object, const std::string &key) {
    object.erase(key);
    return object;
}

// Valid baseline arguments; each case below changes a single key, so the named field is the only
// cause of the refusal.
const json kTax = {{"password", "0000"}, {"taxNumber", 2}, {"taxPercent", 10}, {"taxname", "НДС"}};
const json kLine = {{"chequetype", 0},     {"opnum", 1},   {"markup", 0},
                    {"waresname", "Хлеб"}, {"cost", 4599}, {"unitnumber", 1000}};
const json kPayment = {{"discontPercent", 0}, {"taxNum", 0},     {"summCash", 100},
                       {"summCashless", 0},   {"summCredit", 0}, {"summContainer", 0}};
const json kBarcode = {{"type", 7}, {"scale", 2}, {"height", 80}, {"pos", 0}, {"font", 0}, {"align", 2}};

json with(json object, const std::string &key, const json &value) {
    object[key] = value;
    return object;
}

// Integral-looking 1.0 and true are refused where an integer is wanted. A price in roubles such as
// 45.99 is refused where kopecks are wanted. A 64-bit unsigned maximum and -1 are both refused for
// an unsigned argument. Texts are refused for characters that 866 cannot hold, for invalid UTF-8,
// for a tab, for 19 letters in an 18-byte field, and for being empty when required. Hex data is
// refused for an odd length, a non-digit, no bytes, or 35 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedArguments,
    ::testing::Values(
        // Keys.
        Refused{"UnknownKey", "getTax", {{"taxNumber", 1}, {"percent", 3}}, "percent"},
        Refused{"UnknownKeyWhereNoneIsTaken", "repeatWare", {{"times", 2}}, "times"},
        Refused{"MissingKey", "getTax", kNoArguments, "taxNumber"},
        Refused{"MissingKeyAmongOthers", "setTax", without(kTax, "taxname"), "taxname"},
        Refused{"NotAnObject", "getTax", json::array({1}), ""},
        // JSON types.
        Refused{"StringForANumber", "getTax", {{"taxNumber", "1"}}, "taxNumber"},
        Refused{"FractionForANumber", "getTax", {{"taxNumber", 1.0}}, "taxNumber"},
        Refused{"BooleanForANumber", "getTax", {{"taxNumber", true}}, "taxNumber"},
        Refused{"NullForANumber", "getTax", {{"taxNumber", nullptr}}, "taxNumber"},
        Refused{"RoublesForKopecks", "inputChequeBody", with(kLine, "cost", 45.99), "cost"},
        Refused{"NumberForAFlag",
                "printChequeHeader",
                {{"driver", 0}, {"password", "1234"}, {"section", "1"}, {"kode", 1}, {"withTovCheck", 1}},
                "withTovCheck"},
        Refused{"NumberForAText", "printText", {{"text", 5}}, "text"},
        // Ranges.
        Refused{"AboveRange", "getTax", {{"taxNumber", 9}}, "taxNumber"},
        Refused{"BelowRange", "getTax", {{"taxNumber", 0}}, "taxNumber"},
        Refused{"TheRateTheDriverRefuses", "setTax", with(kTax, "taxPercent", 255), "taxPercent"},
        Refused{"NegativeForUnsigned", "actirovanie", {{"check", -1}}, "check"},
        Refused{"BeyondSixtyFourBits", "actirovanie", {{"check", 18446744073709551615ULL}}, "check"},
        Refused{"DiscountBeyondAHundredPercent", "inputChequeBody", with(kLine, "markup", -101), "markup"},
        Refused{"NegativePrice", "inputChequeBody", with(kLine, "cost", -1), "cost"},
        Refused{"QuantityAboveTheLimit", "inputChequeBody", with(kLine, "unitnumber", 100'000'000), "unitnumber"},
        Refused{"PaymentAboveTheLimit", "closeCheque", with(kPayment, "summCash", 10'000'000'000LL), "summCash"},
        Refused{"PortZero", "connect", {{"portNum", 0}}, "portNum"},
        // Texts.
        Refused{"TextTheRegisterCannotPrint", "setTax", with(kTax, "taxname", "Tax €"), "taxname"},
        Refused{"TextNotUtf8", "printText", {{"text", "\xff\xfe"}}, "text"},
        Refused{"ControlCharacter", "printText", {{"text", "a\tb"}}, "text"},
        Refused{"LineBreakOutsideTheBuffer", "printText", {{"text", "a\nb"}}, "text"},
        Refused{"CyrillicOneTooLong", "setTax", with(kTax, "taxname", repeated("Ж", 19)), "taxname"},
        Refused{"EmptyRequiredText", "setTax", with(kTax, "taxname", ""), "taxname"},
        Refused{"PasswordTheDriverWouldCut",
                "changeAdmPassword",
                {{"oldPassword", "0000"}, {"newPassword", "12345"}},
                "newPassword"},
        Refused{"BufferTextUnprintable", "printTextBuffer", {{"textbuf", "€"}}, "textbuf"},
        Refused{
            "BufferCountBeyondTheFrame", "printTextBuffer", {{"textbuf", "a"}, {"textbufcount", 251}}, "textbufcount"},
        // Dates.
        Refused{"DateNotAnObject",
                "eRepDateSmen",
                {{"type", 0}, {"dateStart", "2024-03-01"}, {"dateFinish", kDay}},
                "dateStart"},
        Refused{"DatePartMissing",
                "eRepDateSmen",
                {{"type", 0}, {"dateStart", without(kDay, "month")}, {"dateFinish", kDay}},
                "dateStart.month"},
        Refused{"DatePartOutOfRange",
                "eRepDateSmen",
                {{"type", 0}, {"dateStart", kDay}, {"dateFinish", withPart(kDay, "month", 13)}},
                "dateFinish.month"},
        Refused{"DatePartUnknown",
                "eRepDateSmen",
                {{"type", 0}, {"dateStart", withPart(kDay, "hour", 0)}, {"dateFinish", kDay}},
                "dateStart.hour"},
        Refused{"ClockHourOutOfRange",
                "setDateTime",
                {{"dateTime", {{"day", 1}, {"month", 3}, {"year", 24}, {"hour", 24}, {"minute", 0}}}},
                "dateTime.hour"},
        // Bytes.
        Refused{"HexOddLength", "printBarCode", with(kBarcode, "data", "313"), "data"},
        Refused{"HexNotADigit", "printBarCode", with(kBarcode, "data", "3G"), "data"},
        Refused{"NoBytes", "printBarCode", with(kBarcode, "data", ""), "data"},
        Refused{"TooManyBytes", "printBarCode", with(kBarcode, "data", repeated("31", 35)), "data"}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// The line

TEST(Line, ConnectAndDisconnectThroughTheTable) {
    // No fixture is used, so the emulated register exists but the driver is not connected to it.
    zelmtest::EmulatedRegister reg;
    const auto status = [](const std::string &name, const json &args = json::object()) {
        const calls::CallResult r = calls::call(function(name), args);
        EXPECT_TRUE(r.ok) << r.error;
        return r.reply.value("status", -1);
    };
    // Null arguments are taken for a function with no inputs. The call is accepted by the table
    // and fails only at the driver, with NOT_CONNECTED and zeroed outputs.
    const calls::CallResult closed = calls::call(function("getCash"), json());
    ASSERT_TRUE(closed.ok);
    EXPECT_EQ(closed.reply.value("status", -1), ZELM_STATUS_NOT_CONNECTED);
    EXPECT_EQ(closed.reply.value("name", ""), "NOT_CONNECTED");
    EXPECT_EQ(closed.reply["outputs"], (json{{"cash", 0}}));

    EXPECT_EQ(status("connect", {{"portNum", zelmtest::kTestPort}}), 0);
    // A second connect is refused while the first connection holds the line.
    EXPECT_EQ(status("connect", {{"portNum", zelmtest::kTestPort}}), ZELM_STATUS_ALREADY_CONNECTED);
    EXPECT_EQ(status("isAlive"), 0);
    EXPECT_EQ(status("disconnect"), 0);
    // Once disconnected, a further disconnect reports NOT_CONNECTED.
    EXPECT_EQ(status("disconnect"), ZELM_STATUS_NOT_CONNECTED);
}

} // namespace
