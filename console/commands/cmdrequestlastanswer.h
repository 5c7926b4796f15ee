/* SPDX-License-Identifier: MIT */
// The register's last answer once more, byte by byte.
#pragma once

#include "framework/basecommand.h"

class CmdRequestLastAnswer : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
