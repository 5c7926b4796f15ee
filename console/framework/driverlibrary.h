/* SPDX-License-Identifier: MIT */
// The driver library, loaded at run time so that the console starts, and
// says so, when the library is missing.
#pragma once

#include <QString>
#include <QStringList>

class DriverLibrary {
public:
    DriverLibrary() = default;
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary &) = delete;
    DriverLibrary &operator=(const DriverLibrary &) = delete;

    // Tries the candidates in order: a path loads that file, a bare name
    // goes through the loader's search. False when none loads.
    bool load(const QStringList &candidates);
    void unload();

    bool isLoaded() const { return m_handle != nullptr; }
    // The exported function of that name; null when it is missing or
    // nothing is loaded.
    void *function(const QString &name) const;
    // The file the library was loaded from; empty when none was.
    const QString &filePath() const { return m_filePath; }

private:
    void *m_handle = nullptr;
    QString m_filePath;
};
