/* SPDX-License-Identifier: MIT */
// Writes an entry of the tax table.
#pragma once

#include "framework/basecommand.h"

class CmdSetTax : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
