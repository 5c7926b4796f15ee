/* SPDX-License-Identifier: MIT */
// Cuts the receipt tape.
#pragma once

#include "framework/basecommand.h"

class CmdCutCheque : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
