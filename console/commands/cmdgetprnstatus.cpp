// SPDX-License-Identifier: MIT
#include "cmdgetprnstatus.h"

#include "pages/commandpage.h"

quint8 CmdGetPrnStatus::internalCommand() {
    unsigned char cmd = 0, prn = 0;
    unsigned int flags = 0;
    const StatusCode status = call<decltype(ZELM_getPrnStatus)>(&cmd, &prn, &flags);
    // The three results are shown as plain decimal numbers whatever the status; the flag word is
    // not split into bits.
    page()->showText("gpsCMD", QString::number(cmd));
    page()->showText("gpsPRN", QString::number(prn));
    page()->showText("gpsFLAGS", QString::number(flags));
    return status;
}
