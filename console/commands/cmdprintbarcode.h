/* SPDX-License-Identifier: MIT */
// Prints a barcode.
#pragma once

#include "framework/basecommand.h"

class CmdPrintBarCode : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
