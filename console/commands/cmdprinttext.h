/* SPDX-License-Identifier: MIT */
// Prints a line of free text.
#pragma once

#include "framework/basecommand.h"

class CmdPrintText : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
