/* SPDX-License-Identifier: MIT */
// The message of a status code, with the length the driver reports.
#pragma once

#include "framework/basecommand.h"

class CmdGetErrorString : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
