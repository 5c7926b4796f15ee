// SPDX-License-Identifier: MIT
#include "cmdgetregdata.h"

#include "pages/commandpage.h"
#include "pages/cp1251.h"

quint8 CmdGetRegData::internalCommand() {
    // Every output is zero-initialised; the three text arrays below hold 16, 16 and 12 bytes.
    unsigned int regNumLastBlank = 0, eklzNumLastBlank = 0;
    DateTimeRecord regDate{}, eklzDate{};
    char regNo[16] = {}, inn[16] = {}, eklzNum[12] = {};
    unsigned char cntEklzActiv = 0;
    // Arguments follow ZELM_getRegData's parameter order; swapping two pointers of the same type,
    // such as the two dates or the two blank numbers, would still compile.
    const StatusCode status = call<decltype(ZELM_getRegData)>(&regNumLastBlank, &regDate, regNo, inn, &cntEklzActiv,
                                                              eklzNum, &eklzNumLastBlank, &eklzDate);
    // Unlike most reads here, a nonzero status leaves every field on the page untouched.
    if (status != 0) return status;
    CommandPage *p = page();
    p->showText("edtGRDRegNumLastBlank", QString::number(static_cast<qint32>(regNumLastBlank)));
    p->showText("edtGRDEklzNumLastBlank", QString::number(static_cast<qint32>(eklzNumLastBlank)));
    // Texts are decoded up to their array sizes; the blank numbers above go through a signed
    // 32-bit cast, so a value with the top bit set shows negative.
    p->showText("edtGRDRegNo", Cp1251::decode(regNo, sizeof regNo));
    p->showText("edtGRDINN", Cp1251::decode(inn, sizeof inn));
    p->showText("edtGRDREklzNum", Cp1251::decode(eklzNum, sizeof eklzNum));
    p->showText("edtGRDRcntEklzActiv", QString::number(cntEklzActiv));
    // Only day, month and year of each date are shown; hour and minute are not.
    p->showText("edtGRDRegD", QString::number(static_cast<quint32>(regDate.day)));
    p->showText("edtGRDRegM", QString::number(static_cast<quint32>(regDate.month)));
    p->showText("edtGRDRegY", QString::number(static_cast<quint32>(regDate.year)));
    p->showText("edtGRDEklzD", QString::number(static_cast<quint32>(eklzDate.day)));
    p->showText("edtGRDEklzM", QString::number(static_cast<quint32>(eklzDate.month)));
    p->showText("edtGRDEklzY", QString::number(static_cast<quint32>(eklzDate.year)));
    return status;
}
