/* SPDX-License-Identifier: MIT */
// Replaces the administrator password.
#pragma once

#include "framework/basecommand.h"

class CmdChangeAdmPassword : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
