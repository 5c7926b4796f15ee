// SPDX-License-Identifier: MIT
#include "trace_catalogue.h"

#include <algorithm>

namespace zelm::cli::trace {
namespace {

// Each helper ties a kind to the byte width the decoder reads for it, so the same kind has the
// same width in every row. Bcd and Text take their width per field, and Text and Raw default to
// kRest, taking what is left.
constexpr Field byte(std::string_view name) { return {name, Kind::Byte, 1}; }
constexpr Field flags(std::string_view name) { return {name, Kind::Flags, 1}; }
constexpr Field command(std::string_view name) { return {name, Kind::Command, 1}; }
constexpr Field word(std::string_view name) { return {name, Kind::Word, 2}; }
constexpr Field address(std::string_view name) { return {name, Kind::Address, 2}; }
constexpr Field flagsWord(std::string_view name) { return {name, Kind::FlagsWord, 2}; }
constexpr Field percent(std::string_view name) { return {name, Kind::Percent, 1}; }
constexpr Field bcd(std::string_view name, std::size_t width) { return {name, Kind::Bcd, width}; }
constexpr Field bcdDate(std::string_view name) { return {name, Kind::BcdDate, 3}; }
constexpr Field clock(std::string_view name) { return {name, Kind::Clock, 5}; }
constexpr Field money(std::string_view name) { return {name, Kind::Money, 8}; }
constexpr Field quantity(std::string_view name) { return {name, Kind::Quantity, 8}; }
constexpr Field text(std::string_view name, std::size_t width = kRest) { return {name, Kind::Text, width}; }
constexpr Field password(std::string_view name) { return {name, Kind::Password, 4}; }
constexpr Field raw(std::string_view name) { return {name, Kind::Raw, kRest}; }

// Both entries are kAnyByte, so there are no lead bytes: leadCount is 0 and the fields start at
// the data's first byte.
constexpr std::array<int, 2> kNoLead{kAnyByte, kAnyByte};
// A one-byte lead such as lead(0xA0) leaves the second entry as kAnyByte, so leadCount is 1.
constexpr std::array<int, 2> lead(int first, int second = kAnyByte) { return {first, second}; }

// Steps of a receipt's runs of commands carry nothing either way.
constexpr Layout kNothing{};

// The fields of a cashier at the register: the password the cashier signs
// receipts with, the name the receipts print.
constexpr Layout kLogIn{password("cashier password"), text("name", 10), clock("clock"), byte("code")};
// Sale and return lines share this layout: 1+1+1+30+10+20+8+8 = 79 fixed bytes with no kRest
// field, so a request of these commands must be exactly 79 bytes.
constexpr Layout kGoodsLine{byte("operation"), percent("percent"),  byte("fractional"), text("name", 30),
                            text("code", 10),  text("article", 20), money("price"),     quantity("quantity")};
constexpr Layout kCashierChange{password("cashier password"), text("name", 10), byte("code")};
// The old password is the proof that the new one may be set.
constexpr Layout kAdminChange{password("old password"), byte("mark"), password("new password")};
// The name's four lines go behind the authorization password.
constexpr Layout kEnterpriseName{text("line 1", 30), text("line 2", 30), text("line 3", 30), text("line 4", 30),
                                 password("authorization password")};
// Four 8-byte doubles, 32 bytes in all.
constexpr Layout kPayment{money("cash"), money("cashless"), money("credit"), money("container")};
// Four single bytes, then the data to the frame's end, so any frame of at least 4 bytes fits.
constexpr Layout kBarcode{flags("flags"), byte("height"), byte("count"), byte("position"), text("data")};
constexpr Layout kOpenReceipt{password("cashier password"), byte("goods slip")};
constexpr Layout kReportMark{byte("mark")};
// A 3-byte request: a count, then a 2-byte address low byte first; the answer is all raw bytes.
constexpr Layout kMemoryRead{byte("count"), address("address")};
constexpr Layout kMemoryData{raw("data")};

// formOf takes the first row that fits, so rows that share a code must differ in length or lead:
// 0xA3 is 1 byte for the readings report and 4+10+1 = 15 for a cashier change, and 0xAF is 5 bytes
// to check the password and 9 to change it. The order also fixes which name commandName gives for
// a shared code.
constexpr Form kForms[] = {
    // command, its name, the form's name, lead bytes, request fields, answer fields
    {0x05, "repeat last answer", "", kNoLead, kNothing, {raw("answer")}},
    {0x20, "print text", "", kNoLead, {text("text")}, kNothing},
    {0x21, "print buffer", "", kNoLead, {text("bytes")}, kNothing},
    {0x24, "receipt percent", "", kNoLead, {percent("percent")}, kNothing},
    {0x25, "goods line, percent step", "", kNoLead, kNothing, kNothing},
    {0x2A, "repeat goods line", "", kNoLead, kNothing, kNothing},
    {0x30, "write off document", "", kNoLead, {word("document")}, kNothing},
    {0x3F, "status poll", "", kNoLead, kNothing, {command("running"), byte("printer"), flagsWord("flags")}},
    {0x41, "annul receipt", "", kNoLead, kNothing, kNothing},
    {0x44, "receipt header, step 3", "", kNoLead, kNothing, kNothing},
    {0x46, "receipt header, step 2", "", kNoLead, kNothing, kNothing},
    {0x47, "receipt taxes", "", kNoLead, {flags("taxes")}, kNothing},
    {0x49, "receipt section", "", kNoLead, {byte("code"), text("section", 20)}, kNothing},
    {0x4E, "bill number", "", kNoLead, {text("bill", 20)}, kNothing},
    {0x52, "journal report", "tape of shift", lead(0xA0), {bcd("shift", 2)}, kNothing},
    {0x52, "journal report", "document", lead(0xA1), {bcd("document", 4)}, kNothing},
    {0x52, "journal report", "by dates", lead(0xA2, 0x04), {bcdDate("from"), bcdDate("to")}, kNothing},
    {0x52, "journal report", "by dates, brief", lead(0xA2, 0x05), {bcdDate("from"), bcdDate("to")}, kNothing},
    {0x52, "journal report", "by shifts", lead(0xA2, 0x06), {bcd("first", 2), bcd("last", 2)}, kNothing},
    {0x52, "journal report", "by shifts, brief", lead(0xA2, 0x07), {bcd("first", 2), bcd("last", 2)}, kNothing},
    {0x52, "journal report", "shift totals", lead(0xA3), {bcd("shift", 2)}, kNothing},
    {0x52, "journal report", "activation totals", lead(0xA4), kNothing, kNothing},
    {0x53, "sale line", "", kNoLead, kGoodsLine, kNothing},
    {0x56, "firmware version", "", kNoLead, kNothing, {byte("version"), text("date", 11)}},
    {0x57, "receipt header, step 1", "", kNoLead, kNothing, kNothing},
    {0x58, "cut", "", kNoLead, {byte("mode")}, kNothing},
    {0x61, "set authorization password", "", kNoLead, {password("password")}, kNothing},
    {0x62, "closing report, brief", "", kNoLead, kReportMark, kNothing},
    {0x63, "enterprise name", "", kNoLead, kEnterpriseName, kNothing},
    {0x64, "read clock", "", kNoLead, kNothing, {clock("clock")}},
    {0x67, "write tax", "", kNoLead, {byte("tax"), byte("rate"), text("name", 18)}, kNothing},
    {0x6B, "open receipt", "", kNoLead, kOpenReceipt, kNothing},
    {0x6F, "write operation", "", kNoLead, {byte("operation"), text("name", 19), byte("type")}, kNothing},
    {0x73, "return line", "", kNoLead, kGoodsLine, kNothing},
    {0x74, "open receipt", "second code", kNoLead, kOpenReceipt, kNothing},
    {0x76, "readings report, brief", "", kNoLead, kReportMark, kNothing},
    {0x79, "set clock", "", kNoLead, {clock("clock")}, kNothing},
    {0x7A, "closing report", "second code", kNoLead, kReportMark, kNothing},
    {0x7C, "barcode", "", kNoLead, kBarcode, kNothing},
    {0x83, "closing report", "", kNoLead, kReportMark, kNothing},
    {0x88, "close receipt", "", kNoLead, kNothing, kNothing},
    {0x8B, "goods line, step 2", "", kNoLead, kNothing, kNothing},
    {0x8E, "payment", "", kNoLead, kPayment, kNothing},
    {0x91, "goods line, step 3", "", kNoLead, kNothing, kNothing},
    {0x96, "goods line, step 1", "", kNoLead, kNothing, kNothing},
    {0x97, "read fiscal memory", "", kNoLead, kMemoryRead, kMemoryData},
    {0xA3, "readings report", "", kNoLead, kReportMark, kNothing},
    {0xA3, "cashier change", "", kNoLead, kCashierChange, kNothing},
    {0xA8, "subtotal", "", kNoLead, kNothing, {money("subtotal")}},
    {0xAE, "cashier log-in", "second code", kNoLead, kLogIn, kNothing},
    {0xAF, "administrator password", "check", kNoLead, {password("password"), byte("mark")}, kNothing},
    {0xAF, "administrator password", "change", kNoLead, kAdminChange, kNothing},
    {0xE0, "cashier log-in", "", kNoLead, kLogIn, kNothing},
    {0xE1, "receipt end, step 1", "", kNoLead, kNothing, kNothing},
    {0xE7, "read working memory", "", kNoLead, kMemoryRead, kMemoryData},
};

// Each lead byte must be present and equal; a frame shorter than the lead fails here rather than
// being read past its end.
bool leadMatches(const Form &form, std::span<const std::uint8_t> data) {
    for (std::size_t i = 0; i < leadCount(form); ++i)
        if (i >= data.size() || data[i] != form.lead[i]) return false;
    return true;
}

// Lead and fields together: the journal report "by dates" needs 2 + 3 + 3 = 8 bytes exactly, while
// "print text", with one kRest field, fits any length, even 0.
bool lengthMatches(const Form &form, std::size_t length) {
    const std::size_t fixed = leadCount(form) + fixedWidth(form.request);
    return takesRest(form.request) ? length >= fixed : length == fixed;
}

} // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const Form> catalogue() { return kForms; }

std::size_t fieldCount(const Layout &layout) {
    // The first unnamed field ends the layout; kNothing, all default fields, gives 0, and a layout
    // with every entry named gives kMaxFields.
    return static_cast<std::size_t>(
        std::find_if(layout.begin(), layout.end(), [](const Field &f) { return f.name.empty(); }) - layout.begin());
}

std::size_t fixedWidth(const Layout &layout) {
    std::size_t width = 0;
    // kRest fields have width 0 and add nothing; for example, kLogIn is 4 + 10 + 5 + 1 = 20.
    for (std::size_t i = 0; i < fieldCount(layout); ++i) width += layout[i].width;
    return width;
}

bool takesRest(const Layout &layout) {
    const std::size_t n = fieldCount(layout);
    // Only the last named field can take the rest; an empty layout never does.
    return n > 0 && layout[n - 1].width == kRest;
}

std::size_t leadCount(const Form &form) {
    // Counts the entries that are not kAnyByte, so lead(0xA2, 0x04) gives 2 and kNoLead gives 0.
    return static_cast<std::size_t>(
        std::count_if(form.lead.begin(), form.lead.end(), [](int b) { return b != kAnyByte; }));
}

const Form *formOf(std::uint8_t command, std::span<const std::uint8_t> data) {
    // Rows are tried in table order, and the first whose command, lead and length all fit wins; a
    // known command with data of the wrong length gives nullptr, just as an unknown command does.
    for (const Form &form : kForms)
        if (form.command == command && leadMatches(form, data) && lengthMatches(form, data.size())) return &form;
    return nullptr;
}

std::string_view commandName(std::uint8_t command) {
    // For a code with several rows this is the first row's name, so 0xA3 gives "readings report"
    // whatever form the frame has.
    for (const Form &form : kForms)
        if (form.command == command) return form.name;
    return {};
}

bool carriesPasswords(std::uint8_t command) {
    // Every row of the command is looked at, so 0xA3 counts as carrying passwords even though its
    // readings-report form carries none; only request fields are checked, never answers.
    for (const Form &form : kForms) {
        if (form.command != command) continue;
        for (const Field &field : form.request)
            if (!field.name.empty() && field.kind == Kind::Password) return true;
    }
    return false;
}

std::string_view kindName(Kind kind) {
    switch (kind) {
    case Kind::Byte: return "byte";
    case Kind::Flags: return "flags";
    case Kind::Command: return "command";
    case Kind::Word: return "word";
    case Kind::Address: return "address";
    case Kind::FlagsWord: return "flags word";
    case Kind::Percent: return "percent";
    case Kind::Bcd: return "bcd";
    case Kind::BcdDate: return "date";
    case Kind::Clock: return "date and time";
    case Kind::Money: return "money";
    case Kind::Quantity: return "quantity";
    case Kind::Text: return "text";
    case Kind::Password: return "password";
    case Kind::Raw: return "bytes";
    }
    // Reached only for a value outside the named ones, since an enum class can hold any value of
    // its underlying type.
    return "bytes";
}

} // namespace zelm::cli::trace
