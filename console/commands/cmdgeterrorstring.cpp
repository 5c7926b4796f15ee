// SPDX-License-Identifier: MIT
#include "cmdgeterrorstring.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"
#include "pages/cp1251.h"

#include <climits>

quint8 CmdGetErrorString::internalCommand() {
    const int code = page()->spinValue("errorCode");
    // The spin box supplies the length passed in by pointer; the value left after the call is
    // written back to it.
    unsigned int bufferLen = unsigned(page()->spinValue("bufferLen"));
    char buffer[1024] = {};
    const StatusCode status =
        call<decltype(ZELM_getErrorString)>(buffer, &bufferLen, conversions::asByte(code));
    // Clamped to INT_MAX before the int cast, so a reported 3000000000 shows as 2147483647 instead
    // of wrapping negative.
    page()->setSpinValue("bufferLen", int(qMin<unsigned>(bufferLen, INT_MAX)));
    page()->showText("errorString", Cp1251::decode(buffer));
    return status;
}
