/* SPDX-License-Identifier: MIT */
// Reads the enterprise name.
#pragma once

#include "framework/basecommand.h"

class CmdGetFactoryName : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
