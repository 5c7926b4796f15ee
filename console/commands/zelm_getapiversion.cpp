// SPDX-License-Identifier: MIT
#include "zelm_getapiversion.h"

#include "framework/cp1251.h"
#include "pages/commandpage.h"
#include "pages/pagecommand.h"

namespace {

constexpr auto version = "edtAPIVersion";

class CmdGetAPIVersion final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // The buffer starts zeroed, so if the driver writes nothing into its 132 bytes, the
        // decoded version text is empty.
        char text[132] = {};
        const StatusCode status = call<decltype(ZELM_getAPIVersion)>(text);
        // The text is decoded from Cp1251 and shown whatever status the call returned, so a failed
        // call still updates the field.
        page()->showText(version, Cp1251::decode(text));
        return status;
    }
};

} // namespace

CommandEntry getAPIVersionEntry() {
    return {"tsGetAPIVersion",
            "ZELM_getAPIVersion",
            "Получение версии API.",
            create<CmdGetAPIVersion>,
            {
                {.name = version, .caption = "version", .kind = ControlKind::Output},
            }};
}
