// SPDX-License-Identifier: MIT
#include "cmdsetfactoryname.h"

#include "pages/commandpage.h"

#include <cstring>

namespace {
// A line of the name in its field: at most 30 bytes and the field's zero.
void putLine(char (&field)[31], const QByteArray &line) {
    std::memcpy(field, line.constData(), std::size_t(qMin<qsizetype>(line.size(), sizeof field - 1)));
}
} // namespace

quint8 CmdSetFactoryName::internalCommand() {
    const QByteArray admPass = page()->text("edtSFNadmPass");
    FactoryName name{};
    putLine(name.fName1, page()->text("edtSFNname1"));
    putLine(name.fName2, page()->text("edtSFNname2"));
    putLine(name.fName3, page()->text("edtSFNname3"));
    putLine(name.fName4, page()->text("edtSFNname4"));
    const QByteArray avtPass = page()->text("edtSFNavtPass");
    return call<decltype(ZELM_setFactoryName)>(admPass.constData(), avtPass.constData(), name);
}
