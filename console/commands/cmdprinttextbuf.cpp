// SPDX-License-Identifier: MIT
#include "cmdprinttextbuf.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"

#include <cstring>

quint8 CmdPrintTextBuf::internalCommand() {
    const QByteArray text = page()->text("edtTextBuf");
    const int count = page()->strictInteger("edtTextBufCount");
    // The driver sends `count` bytes from the buffer's start, past the
    // text's end when asked to, and converts the text in place: it gets a
    // zeroed buffer of its own that holds the most it may read.
    char buffer[256] = {};
    std::memcpy(buffer, text.constData(), std::size_t(qMin<qsizetype>(text.size(), sizeof buffer - 1)));
    return call<decltype(ZELM_printTextBuffer)>(buffer, conversions::asByte(count));
}
