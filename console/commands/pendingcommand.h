// A command whose page is not built yet: it is in the container, bound and
// offered like the others, but its Start calls nothing and says so.
#pragma once

#include "framework/basecommand.h"

class PendingCommand : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    // Throws CommandUnavailable.
    quint8 internalCommand() override;
};
