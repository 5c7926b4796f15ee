// SPDX-License-Identifier: MIT
#include "cmdgetoperation.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"
#include "pages/cp1251.h"

quint8 CmdGetOperation::internalCommand() {
    // The entry number comes from a spin box and is narrowed to a byte.
    const int opNumber = page()->spinValue("GetOpNumber");
    unsigned char operType = 0;
    // The name gets 23 bytes, and decoding below is bounded by that size, so an unterminated name
    // stays inside the array.
    char operName[23] = {};
    const StatusCode status = call<decltype(ZELM_getOperation)>(conversions::asByte(opNumber), &operType, operName);
    // An entry never written has the type 0xFF: "-1", and no item.
    const int type = static_cast<signed char>(operType);
    page()->showText("GetOperTypeNum", QString::number(type));
    // The list selection uses the same signed value as the number shown beside it.
    page()->setListIndex("GetOperType", type);
    page()->showText("edtGetOperName", Cp1251::decode(operName, sizeof operName));
    return status;
}
