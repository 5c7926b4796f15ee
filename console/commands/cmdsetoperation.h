/* SPDX-License-Identifier: MIT */
// Writes an entry of the operation table.
#pragma once

#include "framework/basecommand.h"

class CmdSetOperation : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
