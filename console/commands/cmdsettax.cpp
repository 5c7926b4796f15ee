// SPDX-License-Identifier: MIT
#include "cmdsettax.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

quint8 CmdSetTax::internalCommand() {
    const QByteArray password = page()->text("edtSTPassword");
    const int taxNumber = page()->spinValue("edtSTTaxNumber");
    // The field goes to 300, past a byte: 300 reaches the driver as 44.
    const int taxPercent = page()->spinValue("edtSTTaxPercent");
    const QByteArray taxName = page()->text("edtSTTaxName");
    return call<decltype(ZELM_setTax)>(password.constData(), conversions::asByte(taxNumber),
                                       conversions::asByte(taxPercent), taxName.constData());
}
