// SPDX-License-Identifier: MIT
#include "cmdrequestlastanswer.h"

#include "pages/commandpage.h"

quint8 CmdRequestLastAnswer::internalCommand() {
    unsigned char count = 0;
    // A byte-sized count reads at most 255 entries of this 261-byte buffer.
    unsigned char answer[261] = {};
    const StatusCode status = call<decltype(ZELM_requestLastAnswer)>(&count, answer);
    QString bytes;
    // Each byte becomes a decimal and a space: bytes 6 and 21 give "6 21 ".
    for (int i = 0; i < count; ++i) bytes += QString::number(answer[i]) + ' ';
    page()->showText("edtRLAcnt", QString::number(count));
    page()->showText("edtRLA", bytes);
    return status;
}
