// SPDX-License-Identifier: MIT
#include "cmddisconnect.h"

#include "pages/commandpage.h"

quint8 CmdDisconnect::internalCommand() {
    const StatusCode status = call<decltype(ZELM_disconnect)>();
    // A port that failed to close is still open: its name stays.
    if (status == 0) page()->control("lblPort")->hide();
    return status;
}
