// SPDX-License-Identifier: MIT
#include "cmdgetromversion.h"

#include "pages/commandpage.h"
#include "pages/cp1251.h"

quint8 CmdGetROMVersion::internalCommand() {
    unsigned char version = 0;
    // The driver writes 11 characters without a terminating zero; the
    // zeroed rest of the buffer ends them.
    char date[14] = {};
    const StatusCode status = call<decltype(ZELM_getROMVersion)>(&version, date);
    page()->showText("edtVersion", QString::number(version));
    page()->showText("edtDateRom", Cp1251::decode(date));
    return status;
}
