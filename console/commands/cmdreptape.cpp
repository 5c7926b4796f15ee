// SPDX-License-Identifier: MIT
#include "cmdreptape.h"

#include "pages/commandpage.h"

quint8 CmdRepTape::internalCommand() {
    const int num = page()->lenientInteger("ERT");
    // Reads the shift number leniently and casts it to unsigned int.
    return call<decltype(ZELM_eRepTape)>(static_cast<unsigned int>(num));
}
