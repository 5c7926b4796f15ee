// SPDX-License-Identifier: MIT
#include "cmdgetdatetime.h"

#include "pages/commandpage.h"

quint8 CmdGetDateTime::internalCommand() {
    // Value-initialised, so parts the driver leaves unwritten read as zero; all five fields are
    // shown whatever the status.
    DateTimeRecord now{};
    const StatusCode status = call<decltype(ZELM_getDateTime)>(&now);
    // Each part is cast to quint32 so QString::number prints a number even if the record stores it
    // as a character type.
    page()->showText("edtGDTDay", QString::number(static_cast<quint32>(now.day)));
    page()->showText("edtGDTMonth", QString::number(static_cast<quint32>(now.month)));
    page()->showText("edtGDTYear", QString::number(static_cast<quint32>(now.year)));
    page()->showText("edtGDTHour", QString::number(static_cast<quint32>(now.hour)));
    page()->showText("edtGDTMinutes", QString::number(static_cast<quint32>(now.minute)));
    return status;
}
