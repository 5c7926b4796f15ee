// SPDX-License-Identifier: MIT
#include "cmdgetfactoryname.h"

#include "pages/commandpage.h"
#include "pages/cp1251.h"

quint8 CmdGetFactoryName::internalCommand() {
    // Zero-initialised before the call.
    FactoryName name{};
    const StatusCode status = call<decltype(ZELM_getFactoryName)>(&name);
    // Each of the four fields is decoded with its own sizeof as the length, and all four are shown
    // whatever the status.
    page()->showText("edtGFNname1", Cp1251::decode(name.fName1, sizeof name.fName1));
    page()->showText("edtGFNname2", Cp1251::decode(name.fName2, sizeof name.fName2));
    page()->showText("edtGFNname3", Cp1251::decode(name.fName3, sizeof name.fName3));
    page()->showText("edtGFNname4", Cp1251::decode(name.fName4, sizeof name.fName4));
    return status;
}
