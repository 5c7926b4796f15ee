// SPDX-License-Identifier: MIT
#include "cmdlogin.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

quint8 CmdLogin::internalCommand() {
    const QByteArray admPassword = page()->text("edtLAdmPasswd");
    const QByteArray password = page()->text("edtLPasswd");
    const QByteArray name = page()->text("edtLName");
    // The code is read strictly, then converted by asByte in the call.
    const int kode = page()->strictInteger("edtLKassKode");
    const QByteArray datetime = page()->text("edtLdatetime");
    const unsigned char changeDate = page()->tick("cbLChangeDate");
    // The list's position, not an item value, is what reaches the driver as mode.
    const int mode = page()->listIndex("cmbLmode");
    // The argument order differs from the reading order: the changeDate tick goes before the
    // datetime text.
    return call<decltype(ZELM_login)>(admPassword.constData(), password.constData(), name.constData(),
                                      conversions::asByte(kode), changeDate, datetime.constData(),
                                      conversions::asByte(mode));
}
