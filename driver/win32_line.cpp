// SPDX-License-Identifier: MIT
#include "win32_line.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace zelm {
namespace {

// 115200 baud 8N1, binary, with every kind of flow control off and the
// modem lines left to explicit set and clear. The settings not named here
// keep what the port reported. False when the port would not report or
// take them.
[[nodiscard]] bool applyLineSettings(HANDLE port) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) return false;
    dcb.BaudRate = CBR_115200;
    dcb.fParity = FALSE;
    dcb.Parity = NOPARITY;
    dcb.fNull = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.ByteSize = 8;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    return SetCommState(port, &dcb) != FALSE;
}

// A read returns when the buffer is full, 16 ms after the last byte, or
// 4000 ms after it began; a write gives up after 2000 ms. False when the
// port refuses them: without them a read would wait for a full buffer, for
// ever if the register says less.
[[nodiscard]] bool applyTimeouts(HANDLE port) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = static_cast<DWORD>(kAnswerSilence.count());
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(kReadTimeout.count());
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(kWriteTimeout.count());
    return SetCommTimeouts(port, &timeouts) != FALSE;
}

// DTR up, then RTS down, as best it can: ports without modem lines refuse
// both, which is of no consequence.
void setModemLines(HANDLE port) {
    EscapeCommFunction(port, SETDTR);
    EscapeCommFunction(port, CLRRTS);
}

} // namespace

std::unique_ptr<Win32Line> Win32Line::open(const std::string &deviceName) {
    // No sharing: a second opener, in this process or another, is refused.
    HANDLE port = CreateFileA(deviceName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return nullptr;
    // Owned from here, so that a refused set-up closes the port again.
    std::unique_ptr<Win32Line> line(new Win32Line(port));
    if (!applyLineSettings(port) || !applyTimeouts(port)) return nullptr;
    setModemLines(port);
    return line;
}

Win32Line::~Win32Line() { CloseHandle(static_cast<HANDLE>(handle_)); }

void Win32Line::purgeInput() { PurgeComm(static_cast<HANDLE>(handle_), PURGE_RXCLEAR); }

// A write that the port ends at its time-out reports success with fewer
// bytes written; a frame that did not go out whole is a failed write, as
// on every other line.
bool Win32Line::write(const std::uint8_t *data, std::uint32_t count) {
    DWORD written = 0;
    return WriteFile(static_cast<HANDLE>(handle_), data, count, &written, nullptr) && written == count;
}

bool Win32Line::read(std::uint8_t *buffer, std::uint32_t &count) {
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), buffer, count, &got, nullptr) || got == 0) return false;
    count = got;
    return true;
}

} // namespace zelm
