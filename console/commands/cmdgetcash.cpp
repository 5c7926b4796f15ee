// SPDX-License-Identifier: MIT
#include "cmdgetcash.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

quint8 CmdGetCash::internalCommand() {
    double cash = 0.0;
    const StatusCode status = call<decltype(ZELM_getCash)>(&cash);
    // On a nonzero status the field keeps its previous value instead of showing the initial 0.0.
    if (status == 0) page()->showText("edtCash", conversions::decimalText(cash));
    return status;
}
