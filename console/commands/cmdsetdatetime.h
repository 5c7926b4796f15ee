/* SPDX-License-Identifier: MIT */
// Sets the register's clock.
#pragma once

#include "framework/basecommand.h"

class CmdSetDateTime : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
