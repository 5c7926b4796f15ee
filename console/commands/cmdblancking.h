/* SPDX-License-Identifier: MIT */
// The shift report: closing the shift, or its readings.
#pragma once

#include "framework/basecommand.h"

class CmdBlancking : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
