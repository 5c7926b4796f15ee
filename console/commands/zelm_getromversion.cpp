// SPDX-License-Identifier: MIT
#include "zelm_getromversion.h"

#include "framework/cp1251.h"
#include "pages/commandpage.h"
#include "pages/pagecommand.h"

namespace {

constexpr auto version = "edtVersion";
constexpr auto date = "edtDateRom";

class CmdGetROMVersion final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // The firmware number comes back as one unsigned byte, so it is shown in decimal between 0
        // and 255.
        unsigned char number = 0;
        // The driver writes 11 characters without a terminating zero; the
        // zeroed rest of the buffer ends them.
        char text[14] = {};
        const StatusCode status = call<decltype(ZELM_getROMVersion)>(&number, text);
        // Both outputs are filled whatever the status. If the driver writes nothing, the zeroed
        // locals show the number as 0 and the date as empty text.
        page()->showText(version, QString::number(number));
        // The date bytes are decoded from Cp1251, so whatever characters the driver wrote appear
        // unchanged in the date field.
        page()->showText(date, Cp1251::decode(text));
        return status;
    }
};

} // namespace

CommandEntry getROMVersionEntry() {
    return {"tsGetROMVersion",
            "ZELM_getROMVersion",
            "Получение версии прошивки.",
            create<CmdGetROMVersion>,
            {
                {.name = version, .caption = "version", .kind = ControlKind::Output},
                {.name = date, .caption = "date", .kind = ControlKind::Output},
            }};
}
