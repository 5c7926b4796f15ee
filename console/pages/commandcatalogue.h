/* SPDX-License-Identifier: MIT */
// The 48 commands in the order of the window's pages: for each, its page,
// the driver function, its description, the class that makes the call, and
// the page's controls as data.
#pragma once

#include "controlentry.h"

#include <QList>
#include <QString>
#include <QStringList>

class BaseCommand;
class CommandPage;

struct CommandEntry {
    using Factory = BaseCommand *(*)(const QString &description, const QString &functionName, CommandPage *page);

    QString pageName;
    QString functionName;
    QString description;
    Factory make;
    QList<ControlEntry> controls;
    // The INI keys in the order they are written, where that is not the
    // order of the controls.
    QStringList iniOrder = {};
};

const QList<CommandEntry> &commandCatalogue();
