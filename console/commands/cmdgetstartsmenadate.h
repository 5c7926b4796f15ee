/* SPDX-License-Identifier: MIT */
// When the current shift began.
#pragma once

#include "framework/basecommand.h"

class CmdGetStartSmenaDate : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
