// SPDX-License-Identifier: MIT
#include "cmdsetavtpassword.h"

#include "pages/commandpage.h"

quint8 CmdSetAvtPassword::internalCommand() {
    const QByteArray password = page()->text("edtAvtPassword");
    // The password text goes to the driver as read and stays alive through the call.
    return call<decltype(ZELM_setAvtPassword)>(password.constData());
}
