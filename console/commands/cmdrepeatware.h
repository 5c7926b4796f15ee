/* SPDX-License-Identifier: MIT */
// Sells the last goods line once more.
#pragma once

#include "framework/basecommand.h"

class CmdRepeatWare : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
