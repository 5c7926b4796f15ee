/* SPDX-License-Identifier: MIT */
// Closes the port and takes its name off the top strip.
#pragma once

#include "framework/basecommand.h"

class CmdDisconnect : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
