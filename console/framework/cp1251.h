/* SPDX-License-Identifier: MIT */
// Windows-1251, the driver's code page, to and from the window's Unicode.
// Qt's converters have no Windows-1251 of their own on every build, and the
// ICU one puts a control character where a text needs "?".
#pragma once

#include <QByteArray>
#include <QString>

class Cp1251 {
public:
    // A character that Windows-1251 has no byte for becomes "?".
    static QByteArray encode(const QString &text);
    // The one byte Windows-1251 leaves undefined (0x98) becomes U+FFFD.
    static QString decode(const QByteArray &bytes);
    // A driver's text: the bytes up to the first zero.
    static QString decode(const char *text);
    // The same within a buffer of `size` bytes, which need not hold a zero.
    static QString decode(const char *buffer, qsizetype size);
};
