// SPDX-License-Identifier: MIT
#include "cmdchangeadmpassword.h"

#include "pages/commandpage.h"

quint8 CmdChangeAdmPassword::internalCommand() {
    // Both passwords are held in local byte arrays, so their constData pointers stay valid through
    // the call.
    const QByteArray oldPassword = page()->text("oldPassword");
    const QByteArray newPassword = page()->text("newPassword");
    return call<decltype(ZELM_changeAdmPassword)>(oldPassword.constData(), newPassword.constData());
}
