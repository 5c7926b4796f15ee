// SPDX-License-Identifier: MIT
#include "cmdcancelletion.h"

// Reads nothing from the page and returns the status of the call.
quint8 CmdCancelletion::internalCommand() { return call<decltype(ZELM_cancellation)>(); }
