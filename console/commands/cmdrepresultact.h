/* SPDX-License-Identifier: MIT */
// The totals of the journal's activation.
#pragma once

#include "framework/basecommand.h"

class CmdRepResultAct : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
