/* SPDX-License-Identifier: MIT */
// What a shift took, kept from its first receipt to its closing report,
// which seals it into the shift's day record.
#pragma once

#include "money.h"

namespace emu {

struct ShiftTotals {
    // A receipt counts whole, by the sign of its total: above zero among
    // the sales, below zero among the returns (as a positive amount).
    Kopecks sales = 0;
    Kopecks returns = 0;
    // What the drawer took in, less what it paid out.
    Kopecks cash = 0;

    bool operator==(const ShiftTotals &) const = default;
};

} // namespace emu
