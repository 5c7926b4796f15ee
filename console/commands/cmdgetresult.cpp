// SPDX-License-Identifier: MIT
#include "cmdgetresult.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

quint8 CmdGetResult::internalCommand() {
    double subtotal = 0.0;
    const StatusCode status = call<decltype(ZELM_getResult)>(&subtotal);
    // Unlike the cash reading, the subtotal is written even on a nonzero status, from the initial
    // 0.0 if untouched.
    page()->showText("edtGetResult", conversions::decimalText(subtotal));
    return status;
}
