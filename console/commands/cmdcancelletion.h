/* SPDX-License-Identifier: MIT */
// Annuls the current document.
#pragma once

#include "framework/basecommand.h"

class CmdCancelletion : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
