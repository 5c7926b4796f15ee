/* SPDX-License-Identifier: MIT */
// The cash in the drawer.
#pragma once

#include "framework/basecommand.h"

class CmdGetCash : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
