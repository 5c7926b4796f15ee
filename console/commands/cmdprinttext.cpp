// SPDX-License-Identifier: MIT
#include "cmdprinttext.h"

#include "pages/commandpage.h"

quint8 CmdPrintText::internalCommand() {
    const QByteArray text = page()->text("edtText");
    // The text is passed as read and stays alive until the call returns.
    return call<decltype(ZELM_printText)>(text.constData());
}
