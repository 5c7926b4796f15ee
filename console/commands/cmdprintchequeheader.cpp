// SPDX-License-Identifier: MIT
#include "cmdprintchequeheader.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

quint8 CmdPrintChequeHeader::internalCommand() {
    const QByteArray password = page()->text("edtPCSPassword");
    const int driver = page()->listIndex("cboPCSPrintDriver");
    const QByteArray section = page()->text("edtPCSSection");
    const int kode = page()->strictInteger("edtPCSSectionKode");
    const unsigned char withTovCheck = page()->tick("edtPCSTovCheck");
    // The print driver's list position goes first, though the password is read first; section code
    // and driver pass through asByte, and the tick goes last as withTovCheck.
    return call<decltype(ZELM_printChequeHeader)>(conversions::asByte(driver), password.constData(),
                                                  section.constData(), conversions::asByte(kode), withTovCheck);
}
