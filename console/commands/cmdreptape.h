/* SPDX-License-Identifier: MIT */
// The journal's control tape of one shift.
#pragma once

#include "framework/basecommand.h"

class CmdRepTape : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
