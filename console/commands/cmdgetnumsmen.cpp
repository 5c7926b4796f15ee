// SPDX-License-Identifier: MIT
#include "cmdgetnumsmen.h"

#include "pages/commandpage.h"

quint8 CmdGetNumSmen::internalCommand() {
    unsigned int numSmen = 0;
    const StatusCode status = call<decltype(ZELM_getNumSmen)>(&numSmen);
    // Written whatever the status; the unsigned count is shown through a signed 32-bit cast.
    page()->showText("edtGNSnum", QString::number(static_cast<qint32>(numSmen)));
    return status;
}
