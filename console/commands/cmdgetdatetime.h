/* SPDX-License-Identifier: MIT */
// The register's clock.
#pragma once

#include "framework/basecommand.h"

class CmdGetDateTime : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
