// SPDX-License-Identifier: MIT
#include "cmdrepeatware.h"

// Takes no input; the driver's status is the only result.
quint8 CmdRepeatWare::internalCommand() { return call<decltype(ZELM_repeatWare)>(); }
