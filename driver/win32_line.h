/* SPDX-License-Identifier: MIT */
// A serial device on Windows, driven through the comm functions of the
// Win32 API. The time-outs are the port's own (SetCommTimeouts), so a read
// is one ReadFile that the port ends at 16 ms of silence after a byte.
#pragma once

#include "Zelmregport.h"

#include <memory>
#include <string>

namespace zelm {

class Win32Line final : public Line {
public:
    // Opens and sets up the device named `deviceName` (\\.\COMn); null when
    // it does not exist, another opener holds it, or it refuses the line's
    // settings or time-outs.
    static std::unique_ptr<Win32Line> open(const std::string &deviceName);
    ~Win32Line() override;

    Win32Line(const Win32Line &) = delete;
    Win32Line &operator=(const Win32Line &) = delete;

    void purgeInput() override;
    bool write(const std::uint8_t *data, std::uint32_t count) override;
    bool read(std::uint8_t *buffer, std::uint32_t &count) override;

private:
    using Handle = void *; // HANDLE, without bringing windows.h to every includer
    explicit Win32Line(Handle handle) : handle_(handle) {}
    Handle handle_;
};

} // namespace zelm
