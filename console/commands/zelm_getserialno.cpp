// SPDX-License-Identifier: MIT
#include "zelm_getserialno.h"

#include "framework/cp1251.h"
#include "pages/commandpage.h"
#include "pages/pagecommand.h"

namespace {

namespace getSerialNo {
// Each command's control names sit in a namespace named after that command, so the two commands in
// this unit keep short names without clashing.
constexpr auto serialNo = "edtGetSerialNo";
} // namespace getSerialNo

class CmdGetSerialNo final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // The factory number arrives in a zeroed 15-byte buffer. It is decoded from Cp1251 and
        // shown whatever status comes back.
        char serial[15] = {};
        const StatusCode status = call<decltype(ZELM_getSerialNo)>(serial);
        page()->showText(getSerialNo::serialNo, Cp1251::decode(serial));
        return status;
    }
};

namespace changeAdmPassword {
constexpr auto oldPassword = "oldPassword";
constexpr auto newPassword = "newPassword";
} // namespace changeAdmPassword

class CmdChangeAdmPassword final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // The byte arrays are held in locals so that the pointers given to the driver stay valid
        // until the call returns. Each password field allows at most four characters.
        const QByteArray oldPassword = page()->text(changeAdmPassword::oldPassword);
        const QByteArray newPassword = page()->text(changeAdmPassword::newPassword);
        // Both passwords go to the driver as zero-terminated byte strings, old before new. The
        // driver's status is the command's only result, and nothing is shown on the page.
        return call<decltype(ZELM_changeAdmPassword)>(oldPassword.constData(), newPassword.constData());
    }
};

} // namespace

CommandEntry getSerialNoEntry() {
    return {"tsGetSerialNo",
            "ZELM_getSerialNo",
            "Считывание заводского номера.",
            create<CmdGetSerialNo>,
            {
                {.name = getSerialNo::serialNo, .caption = "serialNo", .kind = ControlKind::Output},
            }};
}

CommandEntry changeAdmPasswordEntry() {
    return {"tsChangeAdmPassword",
            "ZELM_changeAdmPassword",
            "Изменение пароля администратора.",
            create<CmdChangeAdmPassword>,
            {
                {.name = changeAdmPassword::oldPassword, .caption = "oldPassword", .max = 4, .iniKey = "oldPassword"},
                {.name = changeAdmPassword::newPassword, .caption = "newPassword", .max = 4, .iniKey = "newPassword"},
            }};
}
