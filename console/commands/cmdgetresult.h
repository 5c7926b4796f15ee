/* SPDX-License-Identifier: MIT */
// The open receipt's subtotal.
#pragma once

#include "framework/basecommand.h"

class CmdGetResult : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
