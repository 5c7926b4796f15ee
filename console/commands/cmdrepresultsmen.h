/* SPDX-License-Identifier: MIT */
// The journal's totals of one shift.
#pragma once

#include "framework/basecommand.h"

class CmdRepResultSmen : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
