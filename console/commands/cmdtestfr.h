/* SPDX-License-Identifier: MIT */
// The register's diagnostic summary.
#pragma once

#include "framework/basecommand.h"

class CmdTestFR : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
