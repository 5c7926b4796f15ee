/* SPDX-License-Identifier: MIT */
// Writes the enterprise name printed on every document.
#pragma once

#include "framework/basecommand.h"

class CmdSetFactoryName : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
