/* SPDX-License-Identifier: MIT */
// The register's status poll.
#pragma once

#include "framework/basecommand.h"

class CmdIsAlive : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
