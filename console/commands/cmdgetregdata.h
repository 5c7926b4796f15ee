/* SPDX-License-Identifier: MIT */
// The last registration and journal activation.
#pragma once

#include "framework/basecommand.h"

class CmdGetRegData : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
