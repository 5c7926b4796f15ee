// SPDX-License-Identifier: MIT
#include "cmdcutcheque.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

quint8 CmdCutCheque::internalCommand() {
    // A typed text selects nothing: -1 reaches the driver as a partial cut.
    const int cutMode = page()->listIndex("cboCutModes");
    return call<decltype(ZELM_cutCheque)>(conversions::asByte(cutMode));
}
