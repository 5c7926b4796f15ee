/* SPDX-License-Identifier: MIT */
// Writes a printed document off by its number.
#pragma once

#include "framework/basecommand.h"

class CmdActirovanie : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
