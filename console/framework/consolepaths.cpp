// SPDX-License-Identifier: MIT
#include "consolepaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

// Set by the build from the installation's folders.
const char *const ConsolePaths::installedLibraryDir = ZELMTEST_INSTALLED_LIBRARY_DIR;
const char *const ConsolePaths::installedDataDir = ZELMTEST_INSTALLED_DATA_DIR;

namespace {
QString &programFileOverride() {
    static QString path;
    return path;
}

std::function<bool(const QString &)> &writableCheckOverride() {
    static std::function<bool(const QString &)> check;
    return check;
}

// Asked by each of the 48 commands as it is made: the answer for the last
// folder asked about is kept.
bool programFolderWritable(const QString &folder) {
    if (const auto &check = writableCheckOverride()) return check(folder);
    static QString lastFolder;
    static bool lastAnswer = false;
    if (folder != lastFolder) {
        lastAnswer = ConsolePaths::folderWritable(folder);
        lastFolder = folder;
    }
    return lastAnswer;
}

// The folder and those of its parents that are missing, each open to its
// owner alone, as configuration folders are.
bool makeConfigFolder(const QString &path) {
    const QFileInfo folder(path);
    if (folder.isDir()) return true;
    if (folder.exists() || folder.isRoot()) return false;
    return makeConfigFolder(folder.absolutePath()) &&
           QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
    if (const QString extension = program.suffix(); !extension.isEmpty()) name.chop(extension.size() + 1);
    name += QStringLiteral(".INI");

    const QString folder = program.absolutePath();
    if (programFolderWritable(folder)) return QDir(folder).filePath(name);
    // An installed program's folder (/usr/bin) is not the user's to write.
    // A folder that cannot be made shows when the file is written.
    const QString config = userConfigDir();
    makeConfigFolder(config);
    return QDir(config).filePath(name);
}

QString ConsolePaths::userConfigDir() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir(QDir::homePath()).filePath(QStringLiteral(".config"));
    return QDir::cleanPath(QDir(base).filePath(QStringLiteral("zelm")));
}

bool ConsolePaths::folderWritable(const QString &folder) {
    if (!QFileInfo(folder).isDir()) return false;
    // Removed again as it goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".ZELMTest-XXXXXX")));
    return probe.open();
}

void ConsolePaths::setFolderWritableCheck(std::function<bool(const QString &)> check) {
    writableCheckOverride() = std::move(check);
}

QStringList ConsolePaths::libraryCandidates() {
    const QDir program(programDir());
    return {program.filePath(libraryFile),
            QDir::cleanPath(program.filePath(QString::fromUtf8(installedLibraryDir) + '/' + libraryFile)), libraryFile};
}

QStringList ConsolePaths::headerCandidates() {
    return {headerFile,
            QDir::cleanPath(QDir(programDir()).filePath(QString::fromUtf8(installedDataDir) + '/' + headerFile))};
}
