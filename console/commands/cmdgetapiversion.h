/* SPDX-License-Identifier: MIT */
// The version of the driver's interface.
#pragma once

#include "framework/basecommand.h"

class CmdGetAPIVersion : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
