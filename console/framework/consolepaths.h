// Where the console finds its files: the INI file and the driver library
// beside the program. Tests stand a program folder of their own in.
#pragma once

#include <QString>
#include <QStringList>

class ConsolePaths {
public:
    // The program's own file; the running executable unless set.
    static QString programFile();
    static void setProgramFile(const QString &path);

    static QString programDir();
    // The program's path with its extension replaced by ".INI".
    static QString iniFilePath();
    // The library file beside the program, then the bare name for the
    // loader's own search.
    static QStringList libraryCandidates();

    static constexpr const char *libraryFile = "libzelm.so.5";
};
