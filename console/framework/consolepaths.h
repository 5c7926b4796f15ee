/* SPDX-License-Identifier: MIT */
// Where the console finds its files: the INI file beside the program (or,
// when the program's folder cannot be written, in the user's configuration
// folder), the driver library beside the program or in the installed
// library folder, and the header file in the current folder or the
// installed data folder. Tests stand a program folder of their own in.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class ConsolePaths {
public:
    // The program's own file; the running executable unless set.
    static QString programFile();
    static void setProgramFile(const QString &path);

    static QString programDir();
    // The program's name with its extension replaced by ".INI", beside the
    // program when its folder can be written (found out once for a folder),
    // else in userConfigDir(), which is then created.
    static QString iniFilePath();
    // $XDG_CONFIG_HOME/zelm, or ~/.config/zelm when that variable is unset,
    // empty or not an absolute path.
    static QString userConfigDir();
    // Whether a new file can be made in the folder, which is what writing
    // the INI file takes (it is written beside and renamed over). Decided
    // by making one, as permissions alone do not say it for root or on a
    // read-only file system.
    static bool folderWritable(const QString &folder);
    // Tests stand their own answer in for folderWritable when they decide
    // where the INI file goes; an empty function restores the real one.
    static void setFolderWritableCheck(std::function<bool(const QString &)> check);

    // The library file beside the program, then in the library folder of
    // an installation the program is part of, then the bare name for the
    // loader's own search.
    static QStringList libraryCandidates();
    // The header file in the current folder, then the copy installed with
    // the program.
    static QStringList headerCandidates();

    static constexpr const char *libraryFile = "libzelm.so.5";
    static constexpr const char *headerFile = "ZELMEGH.H";
    // The installed library folder and the console's data folder, each
    // relative to the folder the installed program is in.
    static const char *const installedLibraryDir;
    static const char *const installedDataDir;
};
