// SPDX-License-Identifier: MIT
#include "money.h"

#include <cmath>

namespace zelm::till {
namespace {

// a / b rounded half away from zero; b > 0.
__int128 roundedQuotient(__int128 a, __int128 b) {
    // Half of b is added before truncating, which rounds half away from zero. For example, a=250
    // and b=100 give (500+100)/200 = 3, and a=-250 gives -3.
    const __int128 magnitude = a < 0 ? -a : a;
    const __int128 q = (2 * magnitude + b) / (2 * b);
    return a < 0 ? -q : q;
}

bool isPercent(int percent) { return percent >= kMinPercent && percent <= kMaxPercent; }

} // namespace

std::optional<Kopecks> lineAmount(Kopecks price, Thousandths quantity, int percent) {
    if (price < 0 || price > kMaxMoney || quantity < 0 || quantity > kMaxQuantity || !isPercent(percent))
        return std::nullopt;
    // price kopecks × quantity/1000 × (100 + percent)/100.
    const __int128 amount = roundedQuotient(__int128{price} * quantity * (100 + percent), 100'000);
    if (amount > kMaxMoney) return std::nullopt;
    return static_cast<Kopecks>(amount);
}

Kopecks withPercent(Kopecks total, int percent) {
    return static_cast<Kopecks>(roundedQuotient(__int128{total} * (100 + percent), 100));
}

double toUnits(Kopecks amount) { return static_cast<double>(amount) / 100.0; }

double toQuantity(Thousandths quantity) { return static_cast<double>(quantity) / 1000.0; }

// llround absorbs the double's representation error. For example, 12.34 held as 12.33999… becomes
// 1234.
Kopecks fromUnits(double units) { return static_cast<Kopecks>(std::llround(units * 100.0)); }

std::optional<std::int64_t> parseDecimal(std::string_view text, int places, std::int64_t limit) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t whole = 0, fraction = 0;
    int wholeDigits = 0, fractionDigits = 0;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        if (point) {
            if (++fractionDigits > places) return std::nullopt;
            fraction = fraction * 10 + (c - '0');
        } else {
            // Capping whole digits at 15 keeps whole*10 from overflowing int64.
            if (++wholeDigits > 15) return std::nullopt;
            whole = whole * 10 + (c - '0');
        }
    }
    // Text with no digits, such as "", "-" or ".", is rejected.
    if (wholeDigits == 0 && fractionDigits == 0) return std::nullopt;
    // Missing decimals are padded. For example, "12.5" with 2 places makes fraction 5 into 50, and
    // with scale 100 the value is 1250.
    for (int i = fractionDigits; i < places; ++i) fraction *= 10;
    std::int64_t scale = 1;
    for (int i = 0; i < places; ++i) scale *= 10;
    // The whole part is checked before it is multiplied, so the product cannot overflow. The check
    // on value then catches a fraction that pushes it past the limit. The limit applies to the
    // magnitude, since a sign is stripped first.
    if (whole > limit / scale) return std::nullopt;
    const std::int64_t value = whole * scale + fraction;
    if (value > limit) return std::nullopt;
    return negative ? -value : value;
}

} // namespace zelm::till
