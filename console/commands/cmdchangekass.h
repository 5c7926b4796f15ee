/* SPDX-License-Identifier: MIT */
// Hands the register over to another cashier.
#pragma once

#include "framework/basecommand.h"

class CmdChangeKass : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
