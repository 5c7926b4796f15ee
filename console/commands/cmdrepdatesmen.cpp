// SPDX-License-Identifier: MIT
#include "cmdrepdatesmen.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

quint8 CmdRepDateSmen::internalCommand() {
    const int type = page()->listIndex("ERDSt");
    // Only day, month and year are filled; value-initialization leaves every other field of both
    // records zero.
    DateTimeRecord dateStart{};
    dateStart.day = page()->lenientInteger("ERDSstD");
    dateStart.month = page()->lenientInteger("ERDSstM");
    dateStart.year = page()->lenientInteger("ERDSstY");
    DateTimeRecord dateFinish{};
    dateFinish.day = page()->lenientInteger("ERDSfD");
    dateFinish.month = page()->lenientInteger("ERDSfM");
    dateFinish.year = page()->lenientInteger("ERDSfY");
    // The report type is the list's position, and both records are passed by value, start before
    // finish.
    return call<decltype(ZELM_eRepDateSmen)>(conversions::asByte(type), dateStart, dateFinish);
}
