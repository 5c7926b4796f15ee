/* SPDX-License-Identifier: MIT */
// A command as the window offers it: its page, the driver function, its
// description, the class that makes the call, and the page's controls as
// data. Each command's own file writes its entry beside its call.
#pragma once

#include "controlentry.h"

#include <QList>
#include <QString>
#include <QStringList>

class BaseCommand;
class CommandPage;

struct CommandEntry {
    using Factory = BaseCommand *(*)(const CommandEntry &entry, CommandPage *page);

    QString pageName;
    QString functionName;
    QString description;
    Factory make;
    QList<ControlEntry> controls;
    // The INI keys in the order they are written, where that is not the
    // order of the controls.
    QStringList iniOrder = {};
};

// The factory of a command class made from its entry and its page.
template <class Command>
BaseCommand *create(const CommandEntry &entry, CommandPage *page) {
    return new Command(entry, page);
}
