/* SPDX-License-Identifier: MIT */
// Reads an entry of the tax table.
#pragma once

#include "framework/basecommand.h"

class CmdGetTax : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
