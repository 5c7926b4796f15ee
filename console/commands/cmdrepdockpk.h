/* SPDX-License-Identifier: MIT */
// One document from the journal, by its number there.
#pragma once

#include "framework/basecommand.h"

class CmdRepDocKPK : public BaseCommand {
public:
    using BaseCommand::BaseCommand;

protected:
    quint8 internalCommand() override;
};
