// SPDX-License-Identifier: MIT
#include "text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace zelm::till {
namespace {

// Owns one iconv descriptor; iconv_open signals failure with (iconv_t)-1, which the destructor
// must not close, and copying is deleted so the descriptor is closed exactly once.
struct Converter {
    iconv_t handle;
    explicit Converter(const char *to, const char *from) : handle(iconv_open(to, from)) {}
    ~Converter() {
        if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
};

// Unmapped also covers a pair of code pages iconv cannot open; Malformed covers input that ends
// inside a character or a full output buffer.
enum class Failure { None, Malformed, Unmapped };

// Converts all of `in`; on failure `at` is the offset of the first byte
// that could not be converted.
Failure convert(const char *to, const char *from, std::string_view in, std::string &out, std::size_t &at) {
    // A fresh descriptor for each call, so no conversion state carries over from one text to the
    // next.
    Converter c(to, from);
    out.clear();
    at = 0;
    if (c.handle == reinterpret_cast<iconv_t>(-1)) return Failure::Unmapped;
    // Every code page here takes at most 4 bytes a character either way.
    std::string buffer(in.size() * 4 + 4, '\0');
    char *inPtr = const_cast<char *>(in.data());
    std::size_t inLeft = in.size();
    char *outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t done = iconv(c.handle, &inPtr, &inLeft, &outPtr, &outLeft);
    // iconv advances inPtr past every byte it converted, so on failure this is the offset of the
    // first byte it stopped at.
    at = static_cast<std::size_t>(inPtr - in.data());
    if (done == static_cast<std::size_t>(-1))
        return errno == EILSEQ && inLeft > 0 ? Failure::Unmapped : Failure::Malformed;
    out.assign(buffer.data(), buffer.size() - outLeft);
    return Failure::None;
}

// Whether the text is well-formed UTF-8: iconv's own decoder says so.
bool isUtf8(std::string_view text, std::size_t &at) {
    std::string ignored;
    return convert("UTF-32LE", "UTF-8", text, ignored, at) == Failure::None;
}

// The character at `at` as people read it: U+20AC "€".
std::string characterAt(std::string_view text, std::size_t at) {
    // The length follows the lead byte: "€" is E2 82 AC, so lead 0xE2 gives 3 bytes, which decode
    // to AC 20 00 00 in UTF-32LE and so to U+20AC; substr stops at the text's end.
    std::size_t length = 1;
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    const std::string_view character = text.substr(at, length);
    std::string wide;
    std::size_t ignored = 0;
    // If this conversion fails, wide stays empty and the code reads as U+0000.
    convert("UTF-32LE", "UTF-8", character, wide, ignored);
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4 && i < wide.size(); ++i)
        code |= std::uint32_t{static_cast<std::uint8_t>(wide[i])} << (8 * i);
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", code);
    return std::string(name) + " \"" + std::string(character) + "\"";
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The register prints what it is given; a control character would break
// the layout of the receipt rather than print.
std::size_t firstControl(std::string_view text, bool lineBreaks) {
    // With lineBreaks, only '\n' passes; '\r', a tab or DEL still count. For "a\tb" the result is
    // 1, and checkUtf8 reports it as byte 2.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<std::uint8_t>(text[i]) < 0x20 && !(lineBreaks && text[i] == '\n')) || text[i] == 0x7F)
            return i;
    return std::string_view::npos;
}

// UTF-8 validity comes first, so the later checks and messages deal with well-formed text; an
// empty field that is not required passes.
bool checkUtf8(std::string_view utf8, const TextField &field, Outcome &error) {
    std::size_t at = 0;
    if (!isUtf8(utf8, at)) {
        error = refused(ZELM_STATUS_INVALID_CHARACTER, std::string(field.name),
                        "the text of " + quoted(field.name) + " is not UTF-8 (byte " + std::to_string(at + 1) + ")");
        return false;
    }
    if (const std::size_t c = firstControl(utf8, field.lineBreaks); c != std::string_view::npos) {
        error = refused(ZELM_STATUS_INVALID_CHARACTER, std::string(field.name),
                        quoted(field.name) + " holds a control character at byte " + std::to_string(c + 1));
        return false;
    }
    if (utf8.empty() && field.required) {
        error = refused(ZELM_STATUS_MISSING_TEXT, std::string(field.name), quoted(field.name) + " must not be empty");
        return false;
    }
    return true;
}

// On success, error is left as the caller passed it. The width is compared with the encoded bytes:
// with width 30, a name of 31 characters is refused as too long.
std::string encode(const char *codePage, std::string_view utf8, const TextField &field, Outcome &error) {
    if (!checkUtf8(utf8, field, error)) return {};
    std::string out;
    std::size_t at = 0;
    // Here at is an offset into the UTF-8 text, so characterAt can name the character the code
    // page lacks.
    if (convert(codePage, "UTF-8", utf8, out, at) != Failure::None) {
        error = refused(ZELM_STATUS_INVALID_CHARACTER, std::string(field.name),
                        quoted(field.name) + " holds " + characterAt(utf8, at) + ", which the register cannot print");
        return {};
    }
    if (out.size() > field.width) {
        error = refused(ZELM_STATUS_BAD_TEXT_LENGTH, std::string(field.name),
                        quoted(field.name) + " has " + std::to_string(out.size()) +
                            " characters; the register's field holds " + std::to_string(field.width));
        return {};
    }
    return out;
}

// Bytes the code page cannot decode become U+FFFD, one per byte, and the text around them is kept.
std::string decode(const char *codePage, std::string_view bytes) {
    std::string out;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        std::string piece;
        std::size_t at = 0;
        if (convert("UTF-8", codePage, rest, piece, at) == Failure::None) return out + piece;
        std::string head;
        std::size_t ignored = 0;
        // Converts only the part before the failing byte, which the call above already accepted.
        convert("UTF-8", codePage, rest.substr(0, at), head, ignored);
        out += head + "\xEF\xBF\xBD";
        // Exactly one byte is skipped, so rest shrinks on every round and the loop ends.
        rest.remove_prefix(at + 1);
    }
    return out;
}

} // namespace

std::string toRegister(std::string_view utf8, const TextField &field, Outcome &error) {
    return encode("CP866", utf8, field, error);
}

std::string toDriverBuffer(std::string_view utf8, const TextField &field, Outcome &error) {
    // The text must first fit the CP866 field; only then is the CP1251 form returned. An empty
    // result with no error means an empty optional field, which goes on to the second encoding.
    if (encode("CP866", utf8, field, error).empty() && error.result != Result::Done) return {};
    return encode("CP1251", utf8, field, error);
}

std::string fromRegister(std::string_view cp866) { return decode("CP866", cp866); }

std::string fromDriver(std::string_view cp1251) { return decode("CP1251", cp1251); }

// Strips trailing spaces and NULs: "AB  \0\0" becomes "AB", and padding alone becomes empty.
std::string_view withoutPadding(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

} // namespace zelm::till
