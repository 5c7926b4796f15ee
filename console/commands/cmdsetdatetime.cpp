// SPDX-License-Identifier: MIT
#include "cmdsetdatetime.h"

#include "pages/commandpage.h"

quint8 CmdSetDateTime::internalCommand() {
    // Value-initialized, so any field not set below stays zero; only day through minute come from
    // the page, each read strictly.
    DateTimeRecord newTime{};
    newTime.day = page()->strictInteger("edtSDTDay");
    newTime.month = page()->strictInteger("edtSDTMonth");
    newTime.year = page()->strictInteger("edtSDTYear");
    newTime.hour = page()->strictInteger("edtSDTHour");
    newTime.minute = page()->strictInteger("edtSDTMinutes");
    return call<decltype(ZELM_setDateTime)>(&newTime);
}
