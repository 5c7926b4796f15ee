/* SPDX-License-Identifier: MIT */
// Opens a receipt with its header.
#pragma once

#include "framework/basecommand.h"

class CmdPrintChequeHeader : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
