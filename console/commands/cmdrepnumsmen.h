/* SPDX-License-Identifier: MIT */
// The journal's report over a range of shift numbers.
#pragma once

#include "framework/basecommand.h"

class CmdRepNumSmen : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
