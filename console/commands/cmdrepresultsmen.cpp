// SPDX-License-Identifier: MIT
#include "cmdrepresultsmen.h"

#include "pages/commandpage.h"

quint8 CmdRepResultSmen::internalCommand() {
    const int num = page()->lenientInteger("ERRS");
    // The shift number, read leniently, is cast to unsigned int for the call.
    return call<decltype(ZELM_eRepResultSmen)>(static_cast<unsigned int>(num));
}
