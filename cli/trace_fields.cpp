// SPDX-License-Identifier: MIT
#include "trace_fields.h"

#include "text_codec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace zelm::cli::trace {

using nlohmann::json;

namespace {

// Zero-padded to the given digit count: hexNumber(5, 2) gives "0x05" and hexNumber(0x1234, 4)
// gives "0x1234".
std::string hexNumber(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string escaped(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", c);
    return text;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Low byte first, so bytes 0x34 0x12 give 0x1234; callers pass at least 2 bytes.
unsigned le16(std::span<const std::uint8_t> b) { return b[0] | unsigned{b[1]} << 8; }

double le64Double(std::span<const std::uint8_t> b) {
    std::uint64_t bits = 0;
    // Byte i fills bits 8i to 8i+7, so the first byte is the lowest; the 64 bits are then read as
    // an IEEE double unchanged.
    for (std::size_t i = 0; i < 8; ++i) bits |= std::uint64_t{b[i]} << (8 * i);
    return std::bit_cast<double>(bits);
}

// Packed decimal; nullopt when a half-byte is not a digit.
std::optional<std::uint64_t> bcdValue(std::span<const std::uint8_t> b) {
    std::uint64_t value = 0;
    for (const std::uint8_t byte : b) {
        const unsigned high = byte >> 4, low = byte & 0x0F;
        if (high > 9 || low > 9) return std::nullopt;
        // Two digits per byte, high half first, so 0x12 0x34 gives 1234.
        value = value * 100 + high * 10 + low;
    }
    return value;
}

std::string twoDigits(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", value);
    return text;
}

// A number JSON can carry: NaN and infinities, which a damaged frame can
// hold, go as their names.
json numberValue(double value) { return std::isfinite(value) ? json(value) : json(moneyText(value)); }

std::string withoutPadding(std::span<const std::uint8_t> b) {
    std::size_t n = b.size();
    while (n > 0 && b[n - 1] == ' ') --n;
    return text866(b.first(n));
}

bool allMasked(std::span<const std::uint8_t> b) {
    // An empty password does not count as masked; one of all '*' was masked already, so it stays
    // masked even with showPasswords.
    return !b.empty() && std::all_of(b.begin(), b.end(), [](std::uint8_t c) { return c == '*'; });
}

void setRaw(FieldValue &f, std::span<const std::uint8_t> b) {
    f.value = hexText(b);
    f.text = hexText(b);
}

// Callers pass a span of exactly the field's width, so the fixed kinds read their bytes without
// checking the length.
void decodeInto(FieldValue &f, std::span<const std::uint8_t> b, bool showPasswords) {
    switch (f.kind) {
    case Kind::Byte:
        f.value = b[0];
        f.text = std::to_string(b[0]);
        return;
    case Kind::Flags:
        f.value = b[0];
        f.text = hexNumber(b[0], 2);
        return;
    case Kind::Command: {
        f.value = b[0];
        const std::string_view name = commandName(b[0]);
        // A code of 0 means no command, and a code the catalogue lacks shows in hex only.
        f.text = b[0] == 0 ? "none" : hexNumber(b[0], 2) + (name.empty() ? "" : " " + std::string(name));
        return;
    }
    case Kind::Word:
        f.value = le16(b);
        f.text = std::to_string(le16(b));
        return;
    case Kind::Address:
    case Kind::FlagsWord:
        f.value = le16(b);
        f.text = hexNumber(le16(b), 4);
        return;
    case Kind::Percent: {
        // The top bit is the sign and the rest the magnitude: 0x85 gives -5, 0x0A gives 10 and
        // 0x80 gives 0.
        const int value = (b[0] & 0x80) ? -(b[0] & 0x7F) : b[0];
        f.value = value;
        f.text = std::to_string(value) + "%";
        return;
    }
    case Kind::Bcd:
        if (const auto value = bcdValue(b)) {
            f.value = *value;
            f.text = std::to_string(*value);
        } else {
            // Bytes that are not packed decimal are kept as hex and marked, so they are not taken
            // for a number.
            setRaw(f, b);
            f.text += " (not decimal)";
        }
        return;
    case Kind::BcdDate: {
        // Each byte is its own two-digit number, stored as year, month, day but shown day first:
        // 0x24 0x03 0x06 gives "06.03.24".
        const auto year = bcdValue(b.subspan(0, 1)), month = bcdValue(b.subspan(1, 1)), day = bcdValue(b.subspan(2, 1));
        if (!year || !month || !day) {
            setRaw(f, b);
            f.text += " (not decimal)";
            return;
        }
        f.text = twoDigits(static_cast<unsigned>(*day)) + "." + twoDigits(static_cast<unsigned>(*month)) + "." +
                 twoDigits(static_cast<unsigned>(*year));
        f.value = {{"day", *day}, {"month", *month}, {"year", *year}};
        return;
    }
    case Kind::Clock:
        // A day of 0 leaves the register's clock as it is.
        if (b[0] == 0) {
            f.value = nullptr;
            f.text = "not set";
            return;
        }
        // Clock bytes are plain numbers, not packed decimal.
        f.value = {{"day", b[0]}, {"month", b[1]}, {"year", b[2]}, {"hour", b[3]}, {"minute", b[4]}};
        f.text = twoDigits(b[0]) + "." + twoDigits(b[1]) + "." + twoDigits(b[2]) + " " + twoDigits(b[3]) + ":" +
                 twoDigits(b[4]);
        return;
    case Kind::Money:
    case Kind::Quantity: {
        const double value = le64Double(b);
        f.value = numberValue(value);
        // Money shows two decimals; quantity shows up to three, with trailing zeros dropped.
        f.text = f.kind == Kind::Money ? moneyText(value) : quantityText(value);
        return;
    }
    case Kind::Text:
        f.value = withoutPadding(b);
        f.text = "\"" + f.value.get<std::string>() + "\"";
        return;
    case Kind::Password:
        // Masked unless showPasswords is set and the bytes are not already all '*'.
        f.masked = !showPasswords || allMasked(b);
        f.value = f.masked ? std::string(kMaskedPassword) : withoutPadding(b);
        f.text = f.masked ? std::string(kMaskedPassword) : "\"" + f.value.get<std::string>() + "\"";
        return;
    case Kind::Raw: setRaw(f, b); return;
    }
}

} // namespace

std::vector<FieldValue> decodeFields(const Layout &layout, std::span<const std::uint8_t> data, bool showPasswords) {
    std::vector<FieldValue> fields;
    std::size_t at = 0;
    for (std::size_t i = 0; i < fieldCount(layout); ++i) {
        const Field &field = layout[i];
        // A kRest field takes whatever is left after at; the min keeps the subtraction from going
        // below zero.
        const std::size_t width = field.width == kRest ? data.size() - std::min(at, data.size()) : field.width;
        // A fixed field that does not fit stops the decode, and a kRest field with nothing left is
        // left out rather than shown empty. For example, kMemoryRead over 2 bytes decodes the
        // count, stops at the 2-byte address and shows 1 extra byte.
        if (at + width > data.size() || (field.width == kRest && width == 0)) break;
        FieldValue value{std::string(field.name), field.kind, nullptr, {}, false};
        decodeInto(value, data.subspan(at, width), showPasswords);
        fields.push_back(std::move(value));
        at += width;
    }
    // Bytes that no field took, whether after a short field or past the layout's end, are shown as
    // hex rather than dropped.
    if (at < data.size()) {
        FieldValue extra{"extra bytes", Kind::Raw, nullptr, {}, false};
        setRaw(extra, data.subspan(at));
        fields.push_back(std::move(extra));
    }
    return fields;
}

std::string text866(std::span<const std::uint8_t> bytes) {
    // Code page 866 keeps ASCII, control bytes included, where it is; so
    // they can be told in the UTF-8 text and escaped there.
    const std::string utf8 =
        zelm::till::fromRegister(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    std::string out;
    out.reserve(utf8.size());
    // Control bytes become \xNN, so a byte 0x0A gives the four characters \x0A; every byte of a
    // multi-byte UTF-8 character is 0x80 or above and passes through.
    for (const char c : utf8) {
        if (isControl(static_cast<unsigned char>(c)))
            out += escaped(static_cast<unsigned char>(c));
        else
            out += c;
    }
    return out;
}

// Copies UTF-8 text up to about limit bytes of output, escapes control characters and each bad
// byte as \xNN, and adds "…" when input is left over. The limit is checked before each character,
// so the output can run past it by one character or escape.
std::string printable(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size() && out.size() < limit) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // Lead bytes 0xC0, 0xC1 and 0xF5 and above, and stray continuation bytes, keep length 0
        // and are escaped.
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        bool wellFormed = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k)
            wellFormed = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        // Overlong forms and surrogates are not well-formed either.
        if (wellFormed && length == 3) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // 0xE0 with a second byte below 0xA0 is an overlong three-byte form, and 0xED with
            // 0xA0 or more encodes a surrogate.
            wellFormed = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
        }
        if (wellFormed && length == 4) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // 0xF0 with a second byte below 0x90 is overlong, and 0xF4 with 0x90 or more lies past
            // U+10FFFF.
            wellFormed = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
        }
        if (!wellFormed || (length == 1 && isControl(lead))) {
            // Only the lead byte is escaped, so the scan picks up at the next byte: "\xC3(" gives
            // \xC3 then "(".
            out += escaped(lead);
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    if (i < text.size()) out += "…";
    return out;
}

std::string moneyText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[400]; // the largest double has 309 digits
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string quantityText(double value) {
    // NaN and the infinities get the same names as money does.
    if (!std::isfinite(value)) return moneyText(value);
    char text[400];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

std::string countText(std::size_t count, std::string_view one, std::string_view many) {
    // Only a count of exactly 1 takes the singular: 0 requests, 1 request, 2 requests.
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

} // namespace zelm::cli::trace
