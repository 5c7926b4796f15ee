// SPDX-License-Identifier: MIT
#include "cmdchangekass.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

quint8 CmdChangeKass::internalCommand() {
    // The three texts stay in local byte arrays so the pointers passed below remain valid during
    // the call.
    const QByteArray admPass = page()->text("edtCKadmPass");
    const QByteArray kassPass = page()->text("edtCKkassPass");
    const QByteArray kassName = page()->text("edtCKkassName");
    // The code is read as a strict integer and narrowed to a byte by conversions::asByte.
    const int kassKode = page()->strictInteger("edtCKkassKode");
    return call<decltype(ZELM_changeKass)>(admPass.constData(), kassPass.constData(), kassName.constData(),
                                           conversions::asByte(kassKode));
}
