/* SPDX-License-Identifier: MIT */
// Whether a shift is open, and the current receipt's number.
#pragma once

#include "framework/basecommand.h"

class CmdIsSmenaOpen : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
