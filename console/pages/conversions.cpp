// SPDX-License-Identifier: MIT
#include "conversions.h"

#include "framework/consoleerror.h"

#include <QLocale>

#include <cmath>

namespace conversions {

namespace {
// Group separators are neither written nor accepted, so in a locale whose group separator is a
// comma, "1,234" fails to parse instead of reading as 1234.
QLocale userLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}
} // namespace

int strictInteger(const QString &text) {
    bool ok = false;
    // Spaces around the number are allowed, but "12abc" fails, and so does "2147483648", which is
    // past the int range.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok) throw ConsoleError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

int lenientInteger(const QString &text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

double decimalNumber(const QString &text) {
    bool ok = false;
    const double value = userLocale().toDouble(text.trimmed(), &ok);
    // A text that parses to an infinity or a NaN is turned away like one that does not parse at
    // all.
    if (!ok || !std::isfinite(value))
        throw ConsoleError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

// With 15 significant digits in general form, 125.5 shows as "125.5", or "125,5" where the
// locale's separator is a comma, and 1e20 shows in exponent form.
QString decimalText(double value) { return userLocale().toString(value, 'g', 15); }

} // namespace conversions
