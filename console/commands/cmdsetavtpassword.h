/* SPDX-License-Identifier: MIT */
// Sets the authorization password.
#pragma once

#include "framework/basecommand.h"

class CmdSetAvtPassword : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
