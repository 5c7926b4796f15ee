// SPDX-License-Identifier: MIT
#include "zelm_connect.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"
#include "pages/pagecommand.h"

namespace {

constexpr auto portNum = "portNum";

class CmdConnect final : public PageCommand {
    using PageCommand::PageCommand;

    // Connects to the port number set in the spin box. The spin allows 1 to 255, so the value fits
    // the single byte handed to the driver.
    quint8 internalCommand() override {
        const int port = page()->spinValue(portNum);
        const StatusCode status = call<decltype(ZELM_connect)>(conversions::asByte(port));
        // Only a zero status names the port. Port 3, for example, is shown as COM3 and the label
        // is made visible, while any failure leaves the label as it was.
        if (status == 0) {
            page()->showText(CommandPage::portLabel, QStringLiteral("COM%1").arg(port));
            page()->control(CommandPage::portLabel)->show();
        }
        return status;
    }
};

} // namespace

CommandEntry connectEntry() {
    return {
        "tsConnect",
        "ZELM_connect",
        "Установить соединение регистратора с COM-портом.",
        create<CmdConnect>,
        {
            {.name = portNum, .caption = "port", .kind = ControlKind::Spin, .min = 1, .max = 255, .iniKey = "portNum"},
        }};
}
