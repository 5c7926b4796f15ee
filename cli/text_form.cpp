// SPDX-License-Identifier: MIT
#include "text_form.h"

#include <cstdio>
#include <cstdlib>

namespace zelm::cli {

// The sign is printed apart from the magnitude, so -5 gives "-0.05" rather than "0.-5", and 123456
// gives "1234.56".
std::string moneyText(long long kopecks) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", kopecks < 0 ? "-" : "", std::llabs(kopecks) / 100,
                  std::llabs(kopecks) % 100);
    return text;
}

std::string dateText(const nlohmann::json &date) {
    // Non-objects and error objects fall back to valueText; missing keys print as 00, and the time
    // is added only when "hour" is present.
    if (!date.is_object() || date.contains("error")) return valueText(date);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d", date.value("day", 0), date.value("month", 0),
                  date.value("year", 0));
    std::string result = text;
    if (date.contains("hour")) {
        std::snprintf(text, sizeof text, " %02d:%02d", date.value("hour", 0), date.value("minute", 0));
        result += text;
    }
    return result;
}

std::string valueText(const nlohmann::json &value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
    if (value.is_null()) return "-";
    if (value.is_object() && value.contains("error")) {
        const nlohmann::json &e = value["error"];
        if (e.is_string()) return "(error: " + e.get<std::string>() + ")";
        // An error object prints its name and message, each empty when absent.
        return "(error " + e.value("name", std::string()) + ": " + e.value("message", std::string()) + ")";
    }
    return value.dump();
}

Table &Table::row(const std::string &label, const std::string &value) {
    constexpr std::size_t kColumn = 14;
    // Values start at column 14: "Shift" gets ":" and 8 spaces, while a label of 13 characters or
    // more gets one space.
    text_ += label + ":" + std::string(label.size() + 1 < kColumn ? kColumn - label.size() - 1 : 1, ' ') + value + "\n";
    return *this;
}

} // namespace zelm::cli
