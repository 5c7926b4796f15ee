// SPDX-License-Identifier: MIT
#include "cmdsetoperation.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

quint8 CmdSetOperation::internalCommand() {
    const QByteArray password = page()->text("edtSOpass");
    const int opNumber = page()->spinValue("opNumber");
    // The type is the list's position, not an item value, so the list's order decides what is
    // sent.
    const int operType = page()->listIndex("operType");
    const QByteArray operName = page()->text("edtOperName");
    // Operation number and type pass through asByte; password and name go as text.
    return call<decltype(ZELM_setOperation)>(password.constData(), conversions::asByte(opNumber),
                                             conversions::asByte(operType), operName.constData());
}
