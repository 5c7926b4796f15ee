// SPDX-License-Identifier: MIT
#include "cmdgetdocstatus.h"

#include "pages/commandpage.h"

quint8 CmdGetDocStatus::internalCommand() {
    unsigned int docStatus = 0;
    const StatusCode status = call<decltype(ZELM_getDocStatus)>(&docStatus);
    // Shown as signed 32-bit, so a word with its top bit set appears negative.
    page()->showText("edtGDSstatus", QString::number(static_cast<qint32>(docStatus)));
    return status;
}
