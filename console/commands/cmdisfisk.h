/* SPDX-License-Identifier: MIT */
// Whether the register is in fiscal mode.
#pragma once

#include "framework/basecommand.h"

class CmdIsFisk : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
