/* SPDX-License-Identifier: MIT */
// The register's factory serial number.
#pragma once

#include "framework/basecommand.h"

class CmdGetSerialNo : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
