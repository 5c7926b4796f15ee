/* SPDX-License-Identifier: MIT */
// The register's values as a person reads them in the tool's text output.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zelm::cli {

// 123456 kopecks as "1234.56"; negative amounts keep their sign.
std::string moneyText(long long kopecks);
// A date or date-and-time object of the driver's table ({"day", "month",
// "year" in two digits, "hour", "minute"}) as "06.03.24 09:00".
std::string dateText(const nlohmann::json &date);
// A value of an info read: itself, or its failure as "(error: ...)".
std::string valueText(const nlohmann::json &value);

// Rows of "label: value", the labels padded to one column.
class Table {
public:
    Table &row(const std::string &label, const std::string &value);
    std::string text() const { return text_; }

private:
    std::string text_;
};

} // namespace zelm::cli
