// SPDX-License-Identifier: MIT
#include "cmdgetserialno.h"

#include "pages/commandpage.h"
#include "pages/cp1251.h"

quint8 CmdGetSerialNo::internalCommand() {
    char serial[15] = {};
    const StatusCode status = call<decltype(ZELM_getSerialNo)>(serial);
    // Decoded up to the first zero byte; the zero-initialised array supplies one after a shorter
    // serial.
    page()->showText("edtGetSerialNo", Cp1251::decode(serial));
    return status;
}
