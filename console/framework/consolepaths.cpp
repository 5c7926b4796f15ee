#include "consolepaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString &programFileOverride() {
    static QString path;
    return path;
}
} // namespace

QString ConsolePaths::programFile() {
    const QString &path = programFileOverride();
    return path.isEmpty() ? QCoreApplication::applicationFilePath() : path;
}

void ConsolePaths::setProgramFile(const QString &path) { programFileOverride() = path; }

QString ConsolePaths::programDir() { return QFileInfo(programFile()).absolutePath(); }

QString ConsolePaths::iniFilePath() {
    const QFileInfo program(programFile());
    QString name = program.fileName();
    if (const QString extension = program.suffix(); !extension.isEmpty())
        name.chop(extension.size() + 1);
    return QDir(program.absolutePath()).filePath(name + ".INI");
}

QStringList ConsolePaths::libraryCandidates() {
    return {QDir(programDir()).filePath(libraryFile), libraryFile};
}
