/* SPDX-License-Identifier: MIT */
// The commands in the order of the window's pages, each entry written in
// its family's file beside the call it describes.
#pragma once

#include "framework/commandcontainer.h"
#include "pages/commandentry.h"

#include <QList>

const QList<CommandEntry> &commandCatalogue();

// The catalogue's commands for the container, in the same order, each made
// on the page of the window that bears its entry's page name.
QList<CommandContainer::Maker> catalogueCommands();
