// SPDX-License-Identifier: MIT
#include "cmdconnect.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

quint8 CmdConnect::internalCommand() {
    const int port = page()->spinValue("portNum");
    const StatusCode status = call<decltype(ZELM_connect)>(conversions::asByte(port));
    // Only a zero status shows the port label, so port 3 shows COM3; on failure the label is left
    // as it was.
    if (status == 0) {
        page()->showText("lblPort", QStringLiteral("COM%1").arg(port));
        page()->control("lblPort")->show();
    }
    return status;
}
