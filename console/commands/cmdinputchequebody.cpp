// SPDX-License-Identifier: MIT
#include "cmdinputchequebody.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

// Reads eight controls and hands them straight to the driver. The QByteArrays stay alive until the
// call returns, so their constData pointers hold for the whole call.
quint8 CmdInputChequeBody::internalCommand() {
    const int chequeType = page()->listIndex("cboICSChequeTypes");
    const int opNum = page()->spinValue("edtICSOpNum");
    const int markup = page()->spinValue("edtICSMarkup");
    const QByteArray waresName = page()->text("edtICSWaresName");
    const QByteArray waresCode = page()->text("edtICSWaresCode");
    const QByteArray waresArtic = page()->text("edtICSWaresArtic");
    const double cost = page()->decimalNumber("edtICSCost");
    const double unitNumber = page()->decimalNumber("edtICSUnitNumber");
    // Only the cheque type and the operation number go through asByte; markup stays an int, and
    // the two decimals are passed as read.
    return call<decltype(ZELM_inputChequeBody)>(conversions::asByte(chequeType), conversions::asByte(opNum), markup,
                                                waresName.constData(), waresCode.constData(),
                                                waresArtic.constData(), cost, unitNumber);
}
