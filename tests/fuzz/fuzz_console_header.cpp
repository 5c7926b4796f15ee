// SPDX-License-Identifier: MIT
// The driver's header file as the console reads it for the comment blocks,
// fed arbitrary contents: the container reads it as it does at start-up and
// each command takes its block. A block holds no more lines than the file,
// never its closing hyphens, and opens with the line that names the
// function.
//
// The comment blocks are only reachable through a container, and a
// container only through a form, so this needs the whole console library
// and a QApplication on the offscreen platform.
#include "commands/commandcatalogue.h"
#include "framework/basecommand.h"
#include "framework/commandcontainer.h"
#include "framework/consolemessage.h"
#include "framework/consolepaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

// Names that are prefixes of others, so that the first // line naming a
// longer function is taken as the shorter one's block.
const char *const kFunctions[] = {"ZELM_printText",  "ZELM_printTextBuffer", "ZELM_connect",
                                  "ZELM_disconnect", "ZELM_getCash",         "ZELM_isAlive"};

// Kept to the end of the process, reachable, so that the leak check does
// not take them for leaks: Qt's own state outlives any input.
QApplication *application = nullptr;
QTemporaryDir *folder = nullptr;
QWidget *form = nullptr;
QStringList messages;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QApplication(*argc, *argv);
    folder = new QTemporaryDir;
    // No library in the program's folder: the header is read all the same.
    ConsolePaths::setProgramFile(folder->filePath("ZELMTest"));
    QDir::setCurrent(folder->path());
    ConsoleMessage::setHook([](const QString &text) { messages << text; });
    form = new QWidget;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    {
        QFile header(QString::fromLatin1(CommandContainer::headerFileName));
        require(header.open(QIODevice::WriteOnly | QIODevice::Truncate));
        require(header.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    messages.clear();
    CommandContainer container(form, catalogueCommands());
    require(messages.isEmpty());
    const QStringList &header = container.headerLines();
    for (const char *function : kFunctions) {
        BaseCommand *command = container.findCommand(QString::fromLatin1(function));
        require(command != nullptr);
        QStringList lines = {"left over"};
        command->fillComments(lines);
        require(lines.size() <= header.size());
        require(lines.isEmpty() || lines.front().contains(QLatin1String(function)));
        for (const QString &line : lines) require(!line.contains(QLatin1String("------------")));
    }
    return 0;
}
