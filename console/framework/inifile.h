/* SPDX-License-Identifier: MIT */
// The console's INI file, kept the way profile files have always been kept.
//
// Format. [section] lines and key=value lines; names are matched without
// regard to case; of two sections (or two keys in a section) of one name
// the first is the one read and written. Any other line (a ";" comment, a
// stray line) is kept as it is. Nothing is written but the keys asked for:
// no header, no other section.
//
// Reading. A value is read with the blanks at both ends and one pair of
// enclosing quotes ("..." or '...') dropped, up to kMaxValueLength
// characters; a missing file, section or key reads as the default, and so
// does a file that cannot be read (a folder in its place, no permission).
//
// One line per value. A line break written into a value (or a name) would
// cut it short and leave the rest as lines of their own, which may look
// like sections or keys. So each line break in a written text becomes one
// blank: CR LF (one break, one blank), LF, CR, and the other characters
// that end a line (VT, FF, NEL, LS, PS). Any reader of such files reads the
// value back on its one line.
//
// Encoding. A file whose bytes are valid UTF-8 is UTF-8; a file that is not
// was written on Windows and is read as Windows-1251. A file that starts
// with a UTF-8 byte-order mark is UTF-8 whatever follows, and keeps its
// mark. A new file is UTF-8 without a mark. A write keeps the file's
// encoding, and every line it does not change stays byte for byte as it
// was, its line end included; a new line ends as the file's first line
// does (CR LF or LF). Into a Windows-1251 file a character that code page
// has no byte for is written as "?", which is what the driver receives for
// it in any case. (A Windows-1251 file whose non-ASCII bytes all happen to
// form UTF-8 reads as UTF-8; Russian words in Windows-1251 never do.)
//
// Writing. A write changes the file on disk at once and whole: the new text
// is written beside the file and renamed over it, so that a crash leaves the
// old file or the new one, never half of one. Two consoles may write one
// file at once: each write holds an exclusive lock (flock) on the file
// "<file>.lock" beside it while it reads the file as it is on disk now (with
// whatever another console wrote), changes its own keys and renames the new
// file over; the lock file is removed when the write is done. A write fails
// with ConsoleError "Unable to write to <file>" when the lock file cannot be
// made or locked, when the file is there but cannot be read (writing it
// would lose every other command's values), or when the new file cannot be
// written; the file on disk is then unchanged.
//
// Memory. Every IniFile of one path shares one copy of the file in memory,
// read once and read again only when the file on disk has changed (another
// device or inode, another size, modification or change time) and, at a
// write, when its bytes differ from what this copy was made of.
#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <utility>

class IniDocument;

class IniFile {
public:
    using Values = QList<std::pair<QString, QString>>;

    explicit IniFile(const QString &path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    const QString &path() const { return m_path; }

    // The value of the key, or defaultValue when the file, the section or
    // the key is missing.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Throws ConsoleError "Unable to write to <path>" when the file cannot
    // be written; the file on disk is then unchanged.
    void writeString(const QString &section, const QString &key, const QString &value);
    // The keys of one section in one write, in their order (of two of one
    // name, the later value is kept). Nothing is written for no keys.
    void writeSection(const QString &section, const Values &values);

    static constexpr int kMaxValueLength = 2047;

private:
    QString m_path;
    std::shared_ptr<IniDocument> m_document;
};
