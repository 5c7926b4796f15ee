// SPDX-License-Identifier: MIT
#include "cp1251.h"

#include <array>

namespace {

// Bytes 0x80 to 0xBF; 0xC0 to 0xFF are А to я in order.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

constexpr char16_t kFirstLetter = 0x0410; // А, byte 0xC0

// Bytes below 0x80 keep their value. 0x80 to 0xBF are looked up in the table. Above that the
// letters run in order: byte 0xC5 gives 0x0410 + 5 = 0x0415.
char16_t toUnicode(unsigned char byte) {
    if (byte < 0x80) return byte;
    if (byte < 0xC0) return kHighHalf[byte - 0x80];
    return char16_t(kFirstLetter + (byte - 0xC0));
}

// Goes the other way: ASCII first, then the 64-letter run, then a linear search of the table.
// Anything not found becomes "?".
char toByte(char16_t unit) {
    if (unit < 0x80) return char(unit);
    if (unit >= kFirstLetter && unit < kFirstLetter + 64) return char(0xC0 + (unit - kFirstLetter));
    for (std::size_t i = 0; i < kHighHalf.size(); ++i)
        if (kHighHalf[i] == unit && unit != 0xFFFD) return char(0x80 + i);
    return '?';
}

} // namespace

QByteArray Cp1251::encode(const QString &text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        // A character beyond the 16-bit range is one character, one "?".
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += '?';
            ++i;
            continue;
        }
        bytes += toByte(unit.unicode());
    }
    return bytes;
}

QString Cp1251::decode(const QByteArray &bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) text += QChar(toUnicode(static_cast<unsigned char>(byte)));
    return text;
}

QString Cp1251::decode(const char *text) { return decode(QByteArray(text)); }

QString Cp1251::decode(const char *buffer, qsizetype size) {
    // qstrnlen stops at the first zero or at `size`, whichever comes first, so an unterminated
    // buffer is never read past its end.
    return decode(QByteArray(buffer, qsizetype(qstrnlen(buffer, size_t(size)))));
}
