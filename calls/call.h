/* SPDX-License-Identifier: MIT */
// One call of a table function: the JSON arguments checked and converted
// for the driver before anything is sent, then the outputs the invoker
// hands back, converted for JSON. An invoker that asks for a name its entry
// does not declare, or as another kind, is a fault of the table and throws
// std::logic_error.
#pragma once

#include "driver_calls.h"

#include <ZELMEGH.H>

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm::calls {

struct Refusal {
    std::string field;
    std::string error;
};

class Call {
public:
    explicit Call(const Function &f);

    // Takes the arguments in; the first fault found, if any.
    std::optional<Refusal> take(const nlohmann::json &args);

    unsigned char byte(std::string_view name) const;
    signed char signedByte(std::string_view name) const;
    unsigned int word(std::string_view name) const;
    int integer(std::string_view name) const;
    unsigned char flag(std::string_view name) const;
    double money(std::string_view name) const;
    double quantity(std::string_view name) const;
    // Converted to the driver's code page; "" for an optional one left out.
    const std::string &text(std::string_view name) const;
    // Hour and minute 0 for a Date.
    DateTimeRecord date(std::string_view name) const;
    const std::vector<unsigned char> &bytes(std::string_view name) const;
    // Whether an optional input was given.
    bool given(std::string_view name) const;

    template <std::integral T>
    void set(std::string_view name, T value) {
        setInteger(name, static_cast<long long>(value));
    }
    void set(std::string_view name, double value);
    void set(std::string_view name, const DateTimeRecord &value);
    // A text output read from a buffer of N bytes, never past the length
    // its parameter allows: the driver's NUL is not relied on beyond that.
    template <std::size_t N>
    void set(std::string_view name, const char (&buffer)[N]) {
        setText(name, buffer, N);
    }
    void setBytes(std::string_view name, const unsigned char *data, std::size_t count);

    // Every output, once each has been set.
    nlohmann::json outputs() const;

private:
    struct Value {
        bool given = false;
        long long number = 0;
        std::string text;
        DateTimeRecord date{};
        std::vector<unsigned char> bytes;
    };

    const Value &input(std::string_view name, std::initializer_list<Kind> kinds) const;
    const Param &output(std::string_view name, std::initializer_list<Kind> kinds);
    void setInteger(std::string_view name, long long value);
    void setText(std::string_view name, const char *buffer, std::size_t size);

    const Function &function_;
    std::vector<Value> inputs_;
    nlohmann::json outputs_ = nlohmann::json::object();
};

} // namespace zelm::calls
