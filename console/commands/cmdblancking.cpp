// SPDX-License-Identifier: MIT
#include "cmdblancking.h"

#include "pages/commandpage.h"

quint8 CmdBlancking::internalCommand() {
    const QByteArray admPassword = page()->text("edtAdmPasswd");
    // The list position is narrowed to signed char, so the -1 of no selection reaches the driver
    // as -1.
    const int mode = page()->listIndex("cboBlanckingMode");
    return call<decltype(ZELM_blanking)>(admPassword.constData(), static_cast<signed char>(mode));
}
