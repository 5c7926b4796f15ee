// SPDX-License-Identifier: MIT
#include "cmdissmenaopen.h"

#include "pages/commandpage.h"

quint8 CmdIsSmenaOpen::internalCommand() {
    page()->showText("lblIsSmenaOpen", QStringLiteral("Смена ЗАКРЫТА"));
    unsigned int isOpen = 0;
    const StatusCode status = call<decltype(ZELM_isSmenaOpen)>(&isOpen);
    // A closed shift has no current receipt: the number of the last open
    // one stays on the page.
    if (isOpen != 0) {
        page()->showText("lblIsSmenaOpen", QStringLiteral("Смена ОТКРЫТА"));
        page()->showText("edtIsSmenaOpen", QString::number(static_cast<qint32>(isOpen)));
    }
    return status;
}
