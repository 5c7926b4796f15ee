// SPDX-License-Identifier: MIT
#include "cmdrepdockpk.h"

#include "pages/commandpage.h"

quint8 CmdRepDocKPK::internalCommand() {
    const int doc = page()->lenientInteger("edtRDKPK");
    // The number is read leniently and passed as a plain int.
    return call<decltype(ZELM_eRepDocKPK)>(doc);
}
