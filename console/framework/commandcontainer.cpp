// SPDX-License-Identifier: MIT
#include "commandcontainer.h"

#include "basecommand.h"
#include "consoleerror.h"
#include "consolemessage.h"
#include "consolepaths.h"

#include <QFile>
#include <QWidget>

CommandContainer::CommandContainer(QWidget *form, const QList<Maker> &makers)
    : m_libraryFileName(QStringLiteral("ZELM.DLL")) {
    // A missing library is not an error here: the window shows it as
    // "Не загружена" and offers no command.
    m_library.load(ConsolePaths::libraryCandidates());
    try {
        readHeader();
        for (const Maker &make : makers) addCommand(make(form));
    } catch (const std::exception &failure) {
        ConsoleMessage::show(form, QString::fromStdString(failure.what()));
    }
}

CommandContainer::~CommandContainer() {
    // Commands first: they hold pointers into the library.
    m_commands.clear();
    m_headerLines.clear();
    m_library.unload();
}

void CommandContainer::readHeader() {
    // The current folder's file, as the console has always read it; an
    // installed console falls back on the copy installed with it.
    QFile header;
    for (const QString &candidate : ConsolePaths::headerCandidates()) {
        header.setFileName(candidate);
        if (header.open(QIODevice::ReadOnly)) break;
    }
    if (!header.isOpen()) throw ConsoleError(QStringLiteral("Cannot open file %1").arg(headerFileName));
    QStringList lines = QString::fromUtf8(header.readAll()).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    m_headerLines = lines;
}

BaseCommand *CommandContainer::commandAt(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return m_commands[std::size_t(index)].get();
}

BaseCommand *CommandContainer::findCommand(const QString &name) const {
    for (const auto &command : m_commands)
        if (command->functionName() == name) return command.get();
    return nullptr;
}

void CommandContainer::addCommand(BaseCommand *command) {
    command->setOwner(this);
    m_commands.emplace_back(command);
}

QString CommandContainer::libraryName() const {
    return m_library.isLoaded() ? m_libraryFileName : QStringLiteral("Не загружена");
}
