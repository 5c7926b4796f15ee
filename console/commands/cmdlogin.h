/* SPDX-License-Identifier: MIT */
// Logs a cashier in, optionally setting the register's clock.
#pragma once

#include "framework/basecommand.h"

class CmdLogin : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
