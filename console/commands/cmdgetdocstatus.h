/* SPDX-License-Identifier: MIT */
// The register's document status word.
#pragma once

#include "framework/basecommand.h"

class CmdGetDocStatus : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
