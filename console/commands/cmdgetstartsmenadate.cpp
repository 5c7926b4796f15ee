// SPDX-License-Identifier: MIT
#include "cmdgetstartsmenadate.h"

#include "pages/commandpage.h"

quint8 CmdGetStartSmenaDate::internalCommand() {
    // Zero-initialised, and all five fields are written whatever the status, so parts left
    // unwritten show as zeros.
    DateTimeRecord start{};
    const StatusCode status = call<decltype(ZELM_getStartSmenaDate)>(&start);
    // Each part is cast to quint32 before QString::number, and the year is shown exactly as the
    // record holds it.
    page()->showText("edtGSSDday", QString::number(static_cast<quint32>(start.day)));
    page()->showText("edtGSSDmonth", QString::number(static_cast<quint32>(start.month)));
    page()->showText("edtGSSDyear", QString::number(static_cast<quint32>(start.year)));
    page()->showText("edtGSSDhour", QString::number(static_cast<quint32>(start.hour)));
    page()->showText("edtGSSDminute", QString::number(static_cast<quint32>(start.minute)));
    return status;
}
