// SPDX-License-Identifier: MIT
#include "cmdactirovanie.h"

#include "pages/commandpage.h"

// A negative entry wraps to a large unsigned value in the cast below.
quint8 CmdActirovanie::internalCommand() {
    const int check = page()->strictInteger("edtAcheck");
    return call<decltype(ZELM_actirovanie)>(static_cast<unsigned int>(check));
}
