/* SPDX-License-Identifier: MIT */
// Money in whole kopecks and quantities in thousandths, as integers, and the
// register's rounding worked out exactly: each line is price × quantity,
// raised or lowered by its percent, rounded half a kopeck away from zero;
// a receipt-wide percent rounds the total the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zelm::till {

using Kopecks = std::int64_t;
using Thousandths = std::int64_t;

// What the register's fields hold: 99 999 999.99 of money, 99 999.999 of a
// quantity; no line or receipt may come to more money than one field holds.
inline constexpr Kopecks kMaxMoney = 9'999'999'999;
inline constexpr Thousandths kMaxQuantity = 99'999'999;
inline constexpr int kMinPercent = -100;
inline constexpr int kMaxPercent = 127;

// The line's amount in kopecks, not negative; nullopt when an argument is
// out of its range or the amount beyond kMaxMoney.
std::optional<Kopecks> lineAmount(Kopecks price, Thousandths quantity, int percent);

// `total` raised or lowered by `percent`.
Kopecks withPercent(Kopecks total, int percent);

// The doubles the driver carries: the nearest to the decimal value.
double toUnits(Kopecks amount);
double toQuantity(Thousandths quantity);

// Kopecks from the double the register answers with.
Kopecks fromUnits(double units);

// A decimal number with at most `places` decimals, scaled by 10^places:
// "12.5" with 2 places is 1250. nullopt for anything else, and for values
// beyond `limit` either way.
std::optional<std::int64_t> parseDecimal(std::string_view text, int places, std::int64_t limit);

} // namespace zelm::till
