// SPDX-License-Identifier: MIT
#include "cmdgettax.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"
#include "pages/cp1251.h"

quint8 CmdGetTax::internalCommand() {
    // The tax number comes from a spin box and is narrowed to a byte.
    const int taxNumber = page()->spinValue("GetTaxNum");
    unsigned char taxPercent = 0;
    // The name gets 19 bytes, and decoding below is bounded by that size.
    char taxName[19] = {};
    const StatusCode status = call<decltype(ZELM_getTax)>(conversions::asByte(taxNumber), &taxPercent, taxName);
    // The percent byte is read as signed char, so 255 shows as -1 while values up to 127 show
    // unchanged.
    page()->showText("edtGetTaxPercent", QString::number(static_cast<signed char>(taxPercent)));
    page()->showText("edtGetTaxName", Cp1251::decode(taxName, sizeof taxName));
    return status;
}
