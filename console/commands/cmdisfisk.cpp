// SPDX-License-Identifier: MIT
#include "cmdisfisk.h"

#include "pages/commandpage.h"

quint8 CmdIsFisk::internalCommand() {
    // The label is set to non-fiscal first, so a failed call or a zero flag leaves that text.
    page()->showText("lblIsFisk", QStringLiteral("НЕ фискальный режим"));
    unsigned char flag = 0;
    const StatusCode status = call<decltype(ZELM_isFisk)>(&flag);
    if (flag != 0) page()->showText("lblIsFisk", QStringLiteral("Фискальный режим"));
    return status;
}
