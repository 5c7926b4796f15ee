/* SPDX-License-Identifier: MIT */
// The journal's report over a range of dates.
#pragma once

#include "framework/basecommand.h"

class CmdRepDateSmen : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
