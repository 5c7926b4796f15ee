// SPDX-License-Identifier: MIT
#include "cmdrepresultact.h"

// No arguments: the driver's status is all that returns.
quint8 CmdRepResultAct::internalCommand() { return call<decltype(ZELM_eRepResultAct)>(); }
