// SPDX-License-Identifier: MIT
#include "call.h"

#include "status_codes.h"
#include "text_codec.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <span>
#include <stdexcept>

namespace zelm::calls {
namespace {

using nlohmann::json;

// The parts of a DateTimeRecord as JSON carries them, with the values the
// register can mean; a Date is the first three.
struct DatePart {
    // Key in the JSON object and in the error's field path, as in "dateStart.month".
    std::string_view name;
    // Inclusive bounds that takeDate enforces and schemaOf publishes as minimum and maximum for
    // inputs.
    long long min, max;
    // Member pointer through which takeDate writes a part and Call::set reads it back, so one
    // table serves both directions.
    int DateTimeRecord::*field;
};
// Order matters: partsOf takes a prefix, so the three Date parts must come first, followed by the
// two that only DateTime adds.
constexpr DatePart kDateParts[] = {
    {"day", 1, 31, &DateTimeRecord::day},       {"month", 1, 12, &DateTimeRecord::month},
    {"year", 0, 99, &DateTimeRecord::year},     {"hour", 0, 23, &DateTimeRecord::hour},
    {"minute", 0, 59, &DateTimeRecord::minute},
};

// A Date sees only the first three entries (day, month, year); a DateTime sees all five.
std::span<const DatePart> partsOf(Kind kind) {
    return {kDateParts, kind == Kind::DateTime ? std::size(kDateParts) : std::size_t{3}};
}

// Kinds whose JSON form is a bounded integer; Bool is left out because it travels as true/false
// and has no min or max.
bool isInteger(Kind kind) {
    return kind == Kind::Byte || kind == Kind::SignedByte || kind == Kind::Word || kind == Kind::Int ||
           kind == Kind::Money || kind == Kind::Quantity;
}

std::string inQuotes(std::string_view name) { return '"' + std::string(name) + '"'; }

// Suffix appended to messages and schema descriptions, so a Money refusal reads "must be from 0 to
// 9999999999 kopecks".
std::string unitOf(Kind kind) {
    if (kind == Kind::Money) return " kopecks";
    if (kind == Kind::Quantity) return " thousandths";
    return "";
}

// Writes the number to out only when the JSON value is an integer; the returned Refusal names the
// field and the allowed range.
std::optional<Refusal> takeInteger(const json &value, std::string_view field, Kind kind, std::optional<long long> min,
                                   std::optional<long long> max, long long &out) {
    const std::string unit = unitOf(kind);
    // A JSON fraction such as 1.5, or 1.0 parsed as a float, is not an integer here and is
    // refused, as are strings and booleans.
    if (!value.is_number_integer())
        return Refusal{std::string(field),
                       inQuotes(field) + " must be a whole number" + (unit.empty() ? "" : " of" + unit)};
    bool fits = true;
    // An unsigned JSON number above LLONG_MAX cannot be held in out; it is marked as not fitting
    // and reported through the same range message.
    if (value.is_number_unsigned()) {
        const auto u = value.get<unsigned long long>();
        fits = u <= static_cast<unsigned long long>(LLONG_MAX);
        out = fits ? static_cast<long long>(u) : 0;
    } else {
        out = value.get<long long>();
    }
    if (!fits || (min && out < *min) || (max && out > *max)) {
        // With both bounds the message says "from 0 to 255"; with one it says "at least" or "at
        // most"; with neither, only an unsigned overflow reaches here and the message cites
        // LLONG_MAX.
        std::string range = min && max ? "from " + std::to_string(*min) + " to " + std::to_string(*max)
                            : min      ? "at least " + std::to_string(*min)
                                       : "at most " + std::to_string(max.value_or(LLONG_MAX));
        return Refusal{std::string(field), inQuotes(field) + " must be " + range + unit};
    }
    return std::nullopt;
}

// Every part must be present, and no other key is allowed. For {"day":6,"month":13,"year":24} the
// refusal field is "dateStart.month" and the message says it must be from 1 to 12.
std::optional<Refusal> takeDate(const Param &p, const json &value, DateTimeRecord &out) {
    const auto parts = partsOf(p.kind);
    std::string names;
    // Builds the list "day, month, year" once, for use in every message below.
    for (const DatePart &part : parts) names += (names.empty() ? "" : ", ") + std::string(part.name);
    if (!value.is_object()) return Refusal{std::string(p.name), inQuotes(p.name) + " must be an object of " + names};
    // Unknown keys are reported before any missing or out-of-range part, so a misspelt key is
    // named even when a real part is absent.
    for (const auto &item : value.items())
        if (std::none_of(parts.begin(), parts.end(), [&](const DatePart &part) { return part.name == item.key(); }))
            return Refusal{std::string(p.name) + "." + item.key(),
                           inQuotes(p.name) + " has no part " + inQuotes(item.key()) + "; its parts are " + names};
    for (const DatePart &part : parts) {
        const std::string field = std::string(p.name) + "." + std::string(part.name);
        const auto it = value.find(std::string(part.name));
        if (it == value.end()) return Refusal{field, inQuotes(field) + " is required"};
        long long number = 0;
        // Kind::Int is passed so that no unit is appended to a date part's message.
        if (auto r = takeInteger(*it, field, Kind::Int, part.min, part.max, number)) return r;
        // The cast cannot lose anything, since every part's range fits an int.
        out.*part.field = static_cast<int>(number);
    }
    return std::nullopt;
}

// Returns -1 for anything that is not a hex digit; both cases are accepted.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends decoded bytes to out, two hex digits per byte, so "3132" becomes the two bytes 0x31
// 0x32.
std::optional<Refusal> takeBytes(const Param &p, const json &value, std::vector<unsigned char> &out) {
    const std::string field(p.name);
    if (!value.is_string()) return Refusal{field, inQuotes(field) + " must be a string of hex digits"};
    const std::string &hex = value.get_ref<const std::string &>();
    // Checked before decoding, so the pair loop below never reads past the end.
    if (hex.size() % 2 != 0) return Refusal{field, inQuotes(field) + " has an odd number of hex digits"};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return Refusal{field, inQuotes(field) + " holds a character that is not a hex digit at " +
                                      std::to_string(i + (high < 0 ? 1 : 2))};
        out.push_back(static_cast<unsigned char>(high << 4 | low));
    }
    // The length limits apply to decoded bytes, not to hex digits; schemaOf doubles them for the
    // schema.
    const auto count = static_cast<long long>(out.size());
    if ((p.min && count < *p.min) || (p.max && count > *p.max))
        return Refusal{field, inQuotes(field) + " must hold " + std::to_string(p.min.value_or(0)) + " to " +
                                  std::to_string(p.max.value_or(0)) + " bytes, not " + std::to_string(count)};
    return std::nullopt;
}

std::optional<Refusal> takeText(const Param &p, const json &value, std::string &out) {
    const std::string field(p.name);
    if (!value.is_string()) return Refusal{field, inQuotes(field) + " must be a string"};
    const std::string &utf8 = value.get_ref<const std::string &>();
    const long long min = p.min.value_or(0);
    // The converter receives the field's name, its length limit (unbounded when max is absent),
    // whether it may be empty, and which code page to target.
    const till::TextField target{p.name, static_cast<std::size_t>(p.max.value_or(LLONG_MAX)), min > 0,
                                 p.kind == Kind::DriverText};
    till::Outcome error;
    out =
        p.kind == Kind::DriverText ? till::toDriverBuffer(utf8, target, error) : till::toRegister(utf8, target, error);
    // The converter's own explanation becomes the refusal, covering characters the code page lacks
    // and texts that are too long.
    if (!error.done()) return Refusal{field, error.detail};
    // The minimum is checked on the converted bytes, one per character on the driver's side.
    if (static_cast<long long>(out.size()) < min)
        return Refusal{field, inQuotes(field) + " must have at least " + std::to_string(min) + " characters"};
    return std::nullopt;
}

// The status table's message in UTF-8: the row of the code, or of 254 for
// a code without one, as the driver's own lookup does.
std::string_view messageOf(std::uint8_t code) {
    // Stays empty if the table has neither the code nor an Unknown row.
    std::string_view unknown;
    for (const StatusRow &row : statusTable()) {
        if (row.code == code) return row.message;
        if (row.code == status::Unknown) unknown = row.message;
    }
    return unknown;
}

// For output parameters (input false), date parts get no bounds and Money becomes nullable, since
// these describe whatever the driver returns rather than what is accepted.
json schemaOf(const Param &p, bool input) {
    json s = json::object();
    switch (p.kind) {
    case Kind::Byte:
    case Kind::SignedByte:
    // Word, Money and Quantity use int64 because their limits exceed an int32; kMaxMoney alone is
    // about 10^10.
    case Kind::Int: s = {{"type", "integer"}, {"format", "int32"}}; break;
    case Kind::Word: // unsigned int: beyond int32
    case Kind::Money:
    case Kind::Quantity: s = {{"type", "integer"}, {"format", "int64"}}; break;
    case Kind::Bool: s = {{"type", "boolean"}}; break;
    case Kind::Text:
    case Kind::DriverText:
        s = {{"type", "string"}};
        if (p.min) s["minLength"] = *p.min;
        if (p.max) s["maxLength"] = *p.max;
        break;
    case Kind::Bytes:
        s = {{"type", "string"}, {"pattern", "^([0-9A-Fa-f]{2})*$"}};
        // Two hex digits per byte: Bytes limited to 1..34 bytes become a string of 2..68
        // characters.
        if (p.min) s["minLength"] = 2 * *p.min;
        if (p.max) s["maxLength"] = 2 * *p.max;
        break;
    case Kind::Date:
    case Kind::DateTime: {
        json properties = json::object(), required = json::array();
        for (const DatePart &part : partsOf(p.kind)) {
            json one = {{"type", "integer"}, {"format", "int32"}};
            if (input) {
                one["minimum"] = part.min;
                one["maximum"] = part.max;
            }
            properties[std::string(part.name)] = one;
            required.push_back(std::string(part.name));
        }
        s = {{"type", "object"}, {"properties", properties}, {"required", required}, {"additionalProperties", false}};
        break;
    }
    }
    // Bounds for every integer kind are added here, after the switch, so each case above only sets
    // the type.
    if (isInteger(p.kind)) {
        if (p.min) s["minimum"] = *p.min;
        if (p.max) s["maximum"] = *p.max;
    }
    // Matches Call::set(double), which writes null for a non-finite or oversized amount.
    if (p.kind == Kind::Money && !input) s["nullable"] = true;
    s["description"] = std::string(p.doc) + (unitOf(p.kind).empty() ? "" : " (in" + unitOf(p.kind) + ")");
    return s;
}

// Every output is listed as required because Call::outputs throws unless each one has been set.
// Inputs are required unless marked optional.
json objectSchema(const std::vector<Param> &params, bool input) {
    json properties = json::object(), required = json::array();
    for (const Param &p : params) {
        properties[std::string(p.name)] = schemaOf(p, input);
        if (!input || p.required) required.push_back(std::string(p.name));
    }
    json s = {{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
    // OpenAPI 3.0 wants a list of required properties to be non-empty.
    if (!required.empty()) s["required"] = required;
    return s;
}

// Always throws; the message reads like "calls table, login: no input \"x\"", naming the function
// and parameter.
[[noreturn]] void tableFault(const Function &f, std::string_view name, std::string_view what) {
    throw std::logic_error("calls table, " + std::string(f.name) + ": " + std::string(what) + " " + inQuotes(name));
}

} // namespace

// One Value per input, at the same index as in Function::inputs; input() and given() rely on that
// pairing.
Call::Call(const Function &f) : function_(f), inputs_(f.inputs.size()) {}

// Stops at the first fault and may leave earlier Values filled; call and check each build a fresh
// Call, so take runs once per object.
std::optional<Refusal> Call::take(const json &args) {
    const json empty = json::object();
    // A null argument is treated as {}, so a function with no required inputs can be called
    // without arguments.
    const json &given = args.is_null() ? empty : args;
    if (!given.is_object()) return Refusal{"", "the arguments must be a JSON object"};
    for (const auto &item : given.items())
        if (std::none_of(function_.inputs.begin(), function_.inputs.end(),
                         [&](const Param &p) { return p.name == item.key(); }))
            return Refusal{item.key(), inQuotes(item.key()) + " is not an argument of " + std::string(function_.name)};
    for (std::size_t i = 0; i < function_.inputs.size(); ++i) {
        const Param &p = function_.inputs[i];
        Value &v = inputs_[i];
        const auto it = given.find(std::string(p.name));
        if (it == given.end()) {
            if (p.required) return Refusal{std::string(p.name), inQuotes(p.name) + " is required"};
            continue;
        }
        // Set before conversion, so given() reflects presence in the JSON even for a value that
        // was then refused.
        v.given = true;
        std::optional<Refusal> refusal;
        switch (p.kind) {
        case Kind::Byte:
        case Kind::SignedByte:
        case Kind::Word:
        case Kind::Int:
        case Kind::Money:
        case Kind::Quantity: refusal = takeInteger(*it, p.name, p.kind, p.min, p.max, v.number); break;
        case Kind::Bool:
            if (!it->is_boolean())
                refusal = Refusal{std::string(p.name), inQuotes(p.name) + " must be true or false"};
            else
                v.number = it->get<bool>() ? 1 : 0;
            break;
        case Kind::Text:
        case Kind::DriverText: refusal = takeText(p, *it, v.text); break;
        case Kind::Date:
        case Kind::DateTime: refusal = takeDate(p, *it, v.date); break;
        case Kind::Bytes: refusal = takeBytes(p, *it, v.bytes); break;
        }
        if (refusal) return refusal;
    }
    return std::nullopt;
}

// Linear search by name. Reading an input under a kind it was not declared with is a table fault,
// not a caller's.
const Call::Value &Call::input(std::string_view name, std::initializer_list<Kind> kinds) const {
    for (std::size_t i = 0; i < function_.inputs.size(); ++i) {
        const Param &p = function_.inputs[i];
        if (p.name != name) continue;
        // For example, byte() on a Word parameter throws here rather than truncating the value.
        if (std::find(kinds.begin(), kinds.end(), p.kind) == kinds.end())
            tableFault(function_, name, "input read as another kind:");
        return inputs_[i];
    }
    tableFault(function_, name, "no input");
}

// Returns the Param so that setters can use its kind and length. Each output may be set once only;
// a second set throws.
const Param &Call::output(std::string_view name, std::initializer_list<Kind> kinds) {
    for (const Param &p : function_.outputs) {
        if (p.name != name) continue;
        if (std::find(kinds.begin(), kinds.end(), p.kind) == kinds.end())
            tableFault(function_, name, "output set as another kind:");
        if (outputs_.contains(std::string(name))) tableFault(function_, name, "output set twice:");
        return p;
    }
    tableFault(function_, name, "no output");
}

unsigned char Call::byte(std::string_view name) const {
    return static_cast<unsigned char>(input(name, {Kind::Byte}).number);
}
signed char Call::signedByte(std::string_view name) const {
    return static_cast<signed char>(input(name, {Kind::SignedByte}).number);
}
unsigned int Call::word(std::string_view name) const {
    return static_cast<unsigned int>(input(name, {Kind::Word}).number);
}
int Call::integer(std::string_view name) const { return static_cast<int>(input(name, {Kind::Int}).number); }
unsigned char Call::flag(std::string_view name) const {
    return static_cast<unsigned char>(input(name, {Kind::Bool}).number);
}
double Call::money(std::string_view name) const {
    // Kopecks become roubles: 12345 gives 123.45.
    return static_cast<double>(input(name, {Kind::Money}).number) / 100.0;
}
double Call::quantity(std::string_view name) const {
    // Thousandths become units: 1500 gives 1.5.
    return static_cast<double>(input(name, {Kind::Quantity}).number) / 1000.0;
}
const std::string &Call::text(std::string_view name) const { return input(name, {Kind::Text, Kind::DriverText}).text; }
DateTimeRecord Call::date(std::string_view name) const { return input(name, {Kind::Date, Kind::DateTime}).date; }
const std::vector<unsigned char> &Call::bytes(std::string_view name) const { return input(name, {Kind::Bytes}).bytes; }
// Unlike input(), this does no kind check, so it can ask about an optional input of any kind.
bool Call::given(std::string_view name) const {
    for (std::size_t i = 0; i < function_.inputs.size(); ++i)
        if (function_.inputs[i].name == name) return inputs_[i].given;
    tableFault(function_, name, "no input");
}

void Call::setInteger(std::string_view name, long long value) {
    const Param &p = output(name, {Kind::Byte, Kind::SignedByte, Kind::Word, Kind::Int, Kind::Bool});
    // A Bool output is written as JSON true/false (any nonzero value is true); the other kinds are
    // written as numbers.
    if (p.kind == Kind::Bool)
        outputs_[std::string(name)] = value != 0;
    else
        outputs_[std::string(name)] = value;
}

void Call::set(std::string_view name, double value) {
    // Called only for its checks; Money is the only kind this overload accepts.
    output(name, {Kind::Money});
    // Beyond this the kopecks would not fit the integer JSON carries.
    constexpr double kLimit = 9.0e18;
    // Roubles to kopecks, rounded to nearest: 123.456 becomes 12345.6, which llround turns into
    // 12346.
    const double kopecks = value * 100.0;
    // 9e18 stays below LLONG_MAX (about 9.22e18), so llround cannot overflow; NaN, infinities and
    // larger amounts become null.
    if (!std::isfinite(kopecks) || std::fabs(kopecks) > kLimit)
        outputs_[std::string(name)] = nullptr;
    else
        outputs_[std::string(name)] = static_cast<long long>(std::llround(kopecks));
}

void Call::set(std::string_view name, const DateTimeRecord &value) {
    const Param &p = output(name, {Kind::Date, Kind::DateTime});
    json date = json::object();
    // A Date output writes only day, month and year, following partsOf.
    for (const DatePart &part : partsOf(p.kind)) date[std::string(part.name)] = value.*part.field;
    outputs_[std::string(name)] = date;
}

void Call::setText(std::string_view name, const char *buffer, std::size_t size) {
    const Param &p = output(name, {Kind::Text, Kind::DriverText});
    // The parameter's max is the number of bytes read, so it must not exceed the buffer.
    const auto width = static_cast<std::size_t>(p.max.value_or(0));
    // Guards against a table whose max exceeds the buffer handed in, for example a char[11]
    // declared with max 12.
    if (size < width) tableFault(function_, name, "buffer smaller than the text it is to hold:");
    // Stops at the first NUL or at the width, whichever comes first, so an unterminated 11-byte
    // field with max 11 is read as exactly 11 bytes.
    const std::string_view raw(buffer, strnlen(buffer, width));
    if (p.kind == Kind::DriverText) {
        outputs_[std::string(name)] = till::fromDriver(raw);
    } else {
        const std::string utf8 = till::fromRegister(raw);
        // Padding is stripped after conversion, so register fields lose their trailing spaces
        // while DriverText is kept as it came.
        outputs_[std::string(name)] = std::string(till::withoutPadding(utf8));
    }
}

void Call::setBytes(std::string_view name, const unsigned char *data, std::size_t count) {
    output(name, {Kind::Bytes});
    // Output is always lower case, while takeBytes accepts either case.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        // High nibble first, so 0x3A becomes "3a".
        hex += kDigits[data[i] >> 4];
        hex += kDigits[data[i] & 0x0F];
    }
    outputs_[std::string(name)] = hex;
}

// Every invoker must set each declared output on every path, including failing statuses, or this
// throws.
json Call::outputs() const {
    for (const Param &p : function_.outputs)
        if (!outputs_.contains(std::string(p.name))) tableFault(function_, p.name, "output not set:");
    return outputs_;
}

// On refusal nothing reaches the driver and reply stays null; otherwise the status code goes into
// the reply along with its name and message.
CallResult call(const Function &f, const json &args) {
    Call c(f);
    if (std::optional<Refusal> refusal = c.take(args)) return {false, refusal->field, refusal->error, nullptr};
    // Any logic_error from a table fault propagates out of call() rather than becoming a refusal.
    const std::uint8_t code = f.invoke(c);
    CallResult result;
    result.ok = true;
    result.reply = {{"function", std::string(f.name)},
                    {"status", static_cast<int>(code)},
                    {"name", std::string(statusName(code))},
                    {"message", std::string(messageOf(code))},
                    {"outputs", c.outputs()}};
    return result;
}

// Runs only take(), so it accepts exactly what call() would accept and leaves the driver
// untouched.
std::optional<std::pair<std::string, std::string>> check(const Function &f, const json &args) {
    Call c(f);
    if (std::optional<Refusal> refusal = c.take(args)) return std::make_pair(refusal->field, refusal->error);
    return std::nullopt;
}

// Inputs: bounds included, and optional ones left out of "required".
json argumentsSchema(const Function &f) { return objectSchema(f.inputs, true); }

// Outputs: all of them required, date parts unbounded, Money nullable.
json resultSchema(const Function &f) { return objectSchema(f.outputs, false); }

} // namespace zelm::calls
