// SPDX-License-Identifier: MIT
#include "cmdrepnumsmen.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

quint8 CmdRepNumSmen::internalCommand() {
    const int type = page()->listIndex("ERNSt");
    const int numStart = page()->lenientInteger("ERNSst");
    const int numFinish = page()->lenientInteger("ERNSf");
    // Both bounds are read leniently as int and cast to unsigned int, which keeps their bits; the
    // type is the list's position.
    return call<decltype(ZELM_eRepNumSmen)>(conversions::asByte(type), static_cast<unsigned int>(numStart),
                                            static_cast<unsigned int>(numFinish));
}
