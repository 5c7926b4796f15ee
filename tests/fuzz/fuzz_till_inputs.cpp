// SPDX-License-Identifier: MIT
// The till's parsers fed arbitrary bytes: a caller's text on its way to the
// register's code page, bytes read back from the register and the driver,
// a decimal amount as typed, and a state file's line as a crash may have
// left it. None may crash, and what they accept must hold together.
#include "money.h"
#include "sale_record.h"
#include "text_codec.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zelm::till;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);

    Outcome error;
    const std::string cp866 = toRegister(input, {"field", 250, false}, error);
    // Whatever the register is given must read back as the caller's text.
    if (error.done() && fromRegister(cp866) != input) std::abort();
    error = {};
    toDriverBuffer(input, {"text", 250, true, true}, error);
    fromDriver(input);
    fromRegister(input);

    for (int places : {2, 3})
        if (const auto value = parseDecimal(input, places, kMaxMoney);
            value && (*value > kMaxMoney || *value < -kMaxMoney))
            std::abort();

    if (const auto record = fromJson(input)) {
        // A record read back writes out as one that reads the same.
        const auto again = fromJson(toJson(*record));
        if (!again || toJson(*again) != toJson(*record) || again->taken > again->lines.size()) std::abort();
        for (const Line &line : record->lines) signedAmount(line);
    }
    return 0;
}
