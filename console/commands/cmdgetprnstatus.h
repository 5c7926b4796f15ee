/* SPDX-License-Identifier: MIT */
// The printer's state, asked for afresh.
#pragma once

#include "framework/basecommand.h"

class CmdGetPrnStatus : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
