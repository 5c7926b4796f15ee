/* SPDX-License-Identifier: MIT */
// The register's firmware version and date.
#pragma once

#include "framework/basecommand.h"

class CmdGetROMVersion : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
