/* SPDX-License-Identifier: MIT */
// Reads an entry of the operation table.
#pragma once

#include "framework/basecommand.h"

class CmdGetOperation : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
