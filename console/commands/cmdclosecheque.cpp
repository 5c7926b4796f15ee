// SPDX-License-Identifier: MIT
#include "cmdclosecheque.h"

#include "pages/commandpage.h"

quint8 CmdCloseCheque::internalCommand() {
    // The discount comes from a spin box and is passed as a plain int.
    const int discontPercent = page()->spinValue("edtCCDiscontPercent");
    // taxNum is a bit mask: tick box n1 sets bit 0 and n8 sets bit 7, so ticking n1 and n3 gives
    // 0x05.
    unsigned char taxNum = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (page()->tick(QStringLiteral("n%1").arg(bit + 1))) taxNum |= 1u << bit;
    const QByteArray billNumber = page()->text("edtCCBillNumber");
    // The four sums are read as doubles and passed in the order cash, cashless, credit, container.
    const double summCash = page()->decimalNumber("edtCCSummCash");
    const double summCashless = page()->decimalNumber("edtCCSummCashless");
    const double summCredit = page()->decimalNumber("edtCCSummCredit");
    const double summContainer = page()->decimalNumber("edtCCSummContainer");
    return call<decltype(ZELM_closeCheque)>(discontPercent, taxNum, billNumber.constData(), summCash, summCashless,
                                            summCredit, summContainer);
}
