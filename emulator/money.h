/* SPDX-License-Identifier: MIT */
// Money as the register counts it: whole kopecks. Requests and memory carry
// doubles in currency units; every sum is worked out in kopecks, so that a
// total is exactly the sum of its lines and a double sent back to the host
// is the nearest one to the decimal amount.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace emu {

using Kopecks = std::int64_t;

// No amount of a line or a payment goes beyond this (a hundred billion in
// currency units); it keeps every sum of a receipt or a shift well inside
// 64 bits.
inline constexpr Kopecks kMaxAmount = 10'000'000'000'000;

// Currency units in kopecks, half a kopeck away from zero; nullopt for
// NaN, infinities and amounts beyond kMaxAmount either way.
std::optional<Kopecks> toKopecks(double units);
double toUnits(Kopecks amount);

// price × quantity, raised or lowered by `percent`, in kopecks, half a
// kopeck away from zero; nullopt as toKopecks() gives it.
std::optional<Kopecks> lineAmount(double price, double quantity, int percent);

// amount × numerator / denominator, half a kopeck away from zero, without
// a rounding error of its own. `denominator` must be positive.
Kopecks scaled(Kopecks amount, std::int64_t numerator, std::int64_t denominator);

// "1234.50", "-0.05".
std::string moneyText(Kopecks amount);

// A quantity as a person writes it: "3", "0.75", "1.5" (three decimals at
// most).
std::string quantityText(double quantity);

} // namespace emu
