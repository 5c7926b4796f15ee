/* SPDX-License-Identifier: MIT */
// The taxpayer number of the current registration.
#pragma once

#include "framework/basecommand.h"

class CmdGetLastINN : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
