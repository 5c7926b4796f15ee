/* SPDX-License-Identifier: MIT */
// Takes the payments and closes the receipt.
#pragma once

#include "framework/basecommand.h"

class CmdCloseCheque : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
