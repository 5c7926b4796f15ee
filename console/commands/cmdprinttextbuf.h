/* SPDX-License-Identifier: MIT */
// Sends a text buffer straight to the printer.
#pragma once

#include "framework/basecommand.h"

class CmdPrintTextBuf : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
