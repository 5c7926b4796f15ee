// SPDX-License-Identifier: MIT
#include "cmdgetlastinn.h"

#include "pages/commandpage.h"
#include "pages/cp1251.h"

quint8 CmdGetLastINN::internalCommand() {
    char inn[15] = {};
    const StatusCode status = call<decltype(ZELM_getLastINN)>(inn);
    // Only a zero status updates the field; the length bound keeps decoding inside the 15-byte
    // array.
    if (status == 0) page()->showText("edtLastINN", Cp1251::decode(inn, sizeof inn));
    return status;
}
