/* SPDX-License-Identifier: MIT */
// Opens the port; while it is open the top strip names it.
#pragma once

#include "framework/basecommand.h"

class CmdConnect : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
