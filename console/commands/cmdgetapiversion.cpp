// SPDX-License-Identifier: MIT
#include "cmdgetapiversion.h"

#include "pages/commandpage.h"
#include "pages/cp1251.h"

quint8 CmdGetAPIVersion::internalCommand() {
    char version[132] = {};
    const StatusCode status = call<decltype(ZELM_getAPIVersion)>(version);
    // Unlike the cash reading, this field is written whatever status the call returns.
    page()->showText("edtAPIVersion", Cp1251::decode(version));
    return status;
}
