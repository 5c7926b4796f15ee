// The console's INI file, kept the way profile files have always been kept:
// [section] lines and key=value lines, names matched without regard to
// case, blanks and one pair of quotes dropped from a value on reading, and
// nothing written but the keys asked for. Every write goes to disk at once
// and whole: the new text is written beside the file and renamed over it,
// so that a crash leaves the old file or the new one, never half of one.
#pragma once

#include <QString>
#include <QStringList>

class IniFile {
public:
    explicit IniFile(const QString &path);

    const QString &path() const { return m_path; }

    // The value of the key, or defaultValue when the file, the section or
    // the key is missing. Values are read up to kMaxValueLength characters.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Throws ConsoleError "Unable to write to <path>" when the file cannot
    // be written; the file on disk is then unchanged.
    void writeString(const QString &section, const QString &key, const QString &value);

    static constexpr int kMaxValueLength = 2047;

private:
    QStringList readLines() const;

    QString m_path;
};
