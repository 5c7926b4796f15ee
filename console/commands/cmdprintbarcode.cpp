// SPDX-License-Identifier: MIT
#include "cmdprintbarcode.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

quint8 CmdPrintBarCode::internalCommand() {
    using conversions::asByte;
    // Type, font and align are list positions, and height, position and count are strict integers;
    // every numeric argument goes through asByte.
    const int type = page()->listIndex("PBCtype");
    // The list starts at the smallest scale, 2.
    const int scale = page()->listIndex("PBCscale") + 2;
    const int height = page()->strictInteger("PBCheight");
    const int pos = page()->strictInteger("PBCpos");
    const int font = page()->listIndex("PBCfont");
    const int align = page()->listIndex("PBCalign");
    const int cnt = page()->strictInteger("PBCcnt");
    const QByteArray data = page()->text("PBCdata");
    // The text's bytes are reinterpreted as unsigned char; data outlives the call, so the pointer
    // holds for its duration.
    return call<decltype(ZELM_printBarCode)>(asByte(type), asByte(scale), asByte(height), asByte(pos),
                                             asByte(font), asByte(align), asByte(cnt),
                                             reinterpret_cast<const unsigned char *>(data.constData()));
}
