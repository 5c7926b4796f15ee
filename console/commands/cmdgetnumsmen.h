/* SPDX-License-Identifier: MIT */
// The number of the open shift, or of the one closed last.
#pragma once

#include "framework/basecommand.h"

class CmdGetNumSmen : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
