// SPDX-License-Identifier: MIT
#include "cmdisalive.h"

#include "pages/commandpage.h"

quint8 CmdIsAlive::internalCommand() {
    unsigned char cmd = 0, prn = 0;
    unsigned int flags = 0;
    // The three outputs start at zero and are shown whatever the status, so a call that writes
    // nothing shows 0 in each.
    const StatusCode status = call<decltype(ZELM_isAlive)>(&cmd, &prn, &flags);
    page()->showText("edtIAcmd", QString::number(cmd));
    page()->showText("edtIAprn", QString::number(prn));
    page()->showText("edtIAflags", QString::number(flags));
    return status;
}
