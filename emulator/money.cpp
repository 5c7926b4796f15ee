// SPDX-License-Identifier: MIT
#include "money.h"

#include <cmath>
#include <cstdio>

namespace emu {
namespace {

// A price, a quantity and a percent written in decimals rarely have a
// double of their exact value, so their product lands a hair beside it:
// 10.10 × 105 comes out at 1060.4999999999999 kopecks. The nudge puts a
// half kopeck back where the decimals put it. It is far smaller than any
// step between amounts the decimals can make (prices in kopecks,
// quantities in thousandths, whole percents: 10^-5 kopecks), and far
// larger than the error of a few multiplications.
constexpr double kRelativeNudge = 1e-13;

std::optional<Kopecks> roundedKopecks(double kopecks) {
    if (!std::isfinite(kopecks)) return std::nullopt;
    const double rounded = std::round(kopecks + std::copysign(std::fabs(kopecks) * kRelativeNudge, kopecks));
    if (std::fabs(rounded) > static_cast<double>(kMaxAmount)) return std::nullopt;
    return static_cast<Kopecks>(rounded);
}

} // namespace

std::optional<Kopecks> toKopecks(double units) { return roundedKopecks(units * 100.0); }

double toUnits(Kopecks amount) { return static_cast<double>(amount) / 100.0; }

std::optional<Kopecks> lineAmount(double price, double quantity, int percent) {
    // price × quantity × (100 + percent) / 100 in units is this in kopecks.
    return roundedKopecks(price * quantity * (100 + percent));
}

Kopecks scaled(Kopecks amount, std::int64_t numerator, std::int64_t denominator) {
    const Kopecks product = amount * numerator;
    const Kopecks quotient = product / denominator;
    const Kopecks remainder = product % denominator;
    // The remainder has the product's sign; twice it reaching the
    // denominator is a half or more.
    if (2 * (remainder < 0 ? -remainder : remainder) >= denominator) return quotient + (product < 0 ? -1 : 1);
    return quotient;
}

std::string moneyText(Kopecks amount) {
    const Kopecks magnitude = amount < 0 ? -amount : amount;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", amount < 0 ? "-" : "", static_cast<long long>(magnitude / 100),
                  static_cast<long long>(magnitude % 100));
    return text;
}

std::string quantityText(double quantity) {
    std::string out(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.3f", quantity)), '\0');
    std::snprintf(out.data(), out.size() + 1, "%.3f", quantity);
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

} // namespace emu
