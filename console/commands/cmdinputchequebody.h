/* SPDX-License-Identifier: MIT */
// Registers a goods line in the open receipt.
#pragma once

#include "framework/basecommand.h"

class CmdInputChequeBody : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
