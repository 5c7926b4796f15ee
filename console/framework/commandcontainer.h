/* SPDX-License-Identifier: MIT */
// The console's hold on the driver: the loaded library, the header file's
// lines for the comment blocks, and one command for each driver function,
// in the order of the window's pages. Which commands there are is the
// caller's to say.
#pragma once

#include "consolepaths.h"
#include "driverlibrary.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class BaseCommand;
class QWidget;

class CommandContainer {
public:
    // Makes one command, on its page of the window; the container takes it
    // over.
    using Maker = std::function<BaseCommand *(QWidget *form)>;

    // Loads the library and reads the header file, then makes the commands
    // in order on the pages of `form`. A missing header file is shown in a
    // message box and leaves the container without commands.
    CommandContainer(QWidget *form, const QList<Maker> &makers);
    ~CommandContainer();
    CommandContainer(const CommandContainer &) = delete;
    CommandContainer &operator=(const CommandContainer &) = delete;

    int count() const { return int(m_commands.size()); }
    // Null outside 0 to count - 1.
    BaseCommand *commandAt(int index) const;
    // The first command of that exact name (case matters), or null.
    BaseCommand *findCommand(const QString &name) const;
    // Takes the command over and makes itself its owner.
    void addCommand(BaseCommand *command);

    // "ZELM.DLL" when the library is loaded, else "Не загружена".
    QString libraryName() const;
    const DriverLibrary &library() const { return m_library; }
    const QStringList &headerLines() const { return m_headerLines; }

    static constexpr const char *headerFileName = ConsolePaths::headerFile;

private:
    void readHeader();

    std::vector<std::unique_ptr<BaseCommand>> m_commands;
    QStringList m_headerLines;
    QString m_libraryFileName;
    DriverLibrary m_library;
};
