// SPDX-License-Identifier: MIT
#include "zelm_disconnect.h"

#include "pages/commandpage.h"
#include "pages/pagecommand.h"

namespace {

class CmdDisconnect final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        const StatusCode status = call<decltype(ZELM_disconnect)>();
        // A port that failed to close is still open: its name stays.
        if (status == 0) page()->control(CommandPage::portLabel)->hide();
        return status;
    }
};

} // namespace

CommandEntry disconnectEntry() {
    return {"tsDisconnect", "ZELM_disconnect", "Освободить порт.", create<CmdDisconnect>, {}};
}
