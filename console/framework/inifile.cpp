// SPDX-License-Identifier: MIT
#include "inifile.h"

#include "consoleerror.h"
#include "cp1251.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace {

ConsoleError writeError(const QString &path) { return ConsoleError(QStringLiteral("Unable to write to %1").arg(path)); }

// Names match without regard to case: a name is looked up by its folded form.
QString folded(const QString &name) { return name.toCaseFolded(); }

// A text as one line of the file: each line break becomes one blank.
QString oneLine(QString text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    return text.replace(lineBreak, QStringLiteral(" "));
}

enum class Encoding { Utf8, Utf8WithMark, Windows1251 };

const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

Encoding encodingOf(const QByteArray &bytes) {
    if (bytes.startsWith(kByteOrderMark)) return Encoding::Utf8WithMark;
    return bytes.isValidUtf8() ? Encoding::Utf8 : Encoding::Windows1251;
}

QString decoded(const QByteArray &bytes, Encoding encoding) {
    return encoding == Encoding::Windows1251 ? Cp1251::decode(bytes) : QString::fromUtf8(bytes);
}

QByteArray encoded(const QString &text, Encoding encoding) {
    return encoding == Encoding::Windows1251 ? Cp1251::encode(text) : text.toUtf8();
}

// The section a line opens, if it is a "[name]" line.
std::optional<QString> sectionOf(const QByteArray &line, Encoding encoding) {
    if (!line.contains('[')) return std::nullopt;
    const QString trimmed = decoded(line, encoding).trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith('[')) return std::nullopt;
    const qsizetype close = trimmed.indexOf(']');
    if (close < 0) return std::nullopt;
    return trimmed.mid(1, close - 1).trimmed();
}

// The key of a "key=value" line; none for a comment or a line without "=".
// An "=" byte is "=" in either encoding, so only the name is decoded.
std::optional<QString> keyOf(const QByteArray &line, Encoding encoding) {
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) return std::nullopt;
    const QString name = decoded(line.left(equals), encoding).trimmed();
    if (name.startsWith(';')) return std::nullopt;
    return name;
}

QString valueOf(const QString &line) {
    QString value = line.mid(line.indexOf('=') + 1).trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.left(IniFile::kMaxValueLength);
}

// The file as lines of bytes, as they were read (a CR before the LF kept),
// grouped by section, so that a write touches its own section's lines
// alone and writes every other line back as it found it.
class IniText {
public:
    static IniText parse(const QByteArray &bytes);

    std::optional<QString> value(const QString &section, const QString &key) const;
    void set(const QString &section, const QString &key, const QString &value);
    QByteArray bytes() const;

private:
    struct Section {
        QByteArray header; // empty for the lines before the first section
        QList<QByteArray> lines;
        // The first line of each key, by its folded name.
        QHash<QString, qsizetype> keys;
    };

    void append(const QByteArray &line);
    Section &sectionToWrite(const QString &name);
    qsizetype afterLastText(const Section &section) const;
    QByteArray lineOf(const QString &text) const;

    Encoding m_encoding = Encoding::Utf8;
    bool m_crlf = false;
    // The first is the lines before any section header.
    std::vector<Section> m_sections{1};
    // The first section of each name, by its folded name.
    QHash<QString, std::size_t> m_sectionAt;
};

IniText IniText::parse(const QByteArray &bytes) {
    IniText text;
    text.m_encoding = encodingOf(bytes);
    QList<QByteArray> lines =
        (text.m_encoding == Encoding::Utf8WithMark ? bytes.mid(kByteOrderMark.size()) : bytes).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    text.m_crlf = !lines.isEmpty() && lines.front().endsWith('\r');
    for (const QByteArray &line : std::as_const(lines)) text.append(line);
    return text;
}

void IniText::append(const QByteArray &line) {
    // Of two sections or two keys of one name, the first is the one found.
    if (const std::optional<QString> name = sectionOf(line, m_encoding)) {
        if (const QString found = folded(*name); !m_sectionAt.contains(found))
            m_sectionAt.insert(found, m_sections.size());
        m_sections.push_back({line, {}, {}});
        return;
    }
    Section &section = m_sections.back();
    if (const std::optional<QString> key = keyOf(line, m_encoding)) {
        if (const QString found = folded(*key); !section.keys.contains(found))
            section.keys.insert(found, section.lines.size());
    }
    section.lines.append(line);
}

std::optional<QString> IniText::value(const QString &section, const QString &key) const {
    const auto at = m_sectionAt.constFind(folded(section));
    if (at == m_sectionAt.cend()) return std::nullopt;
    const Section &found = m_sections[*at];
    const auto line = found.keys.constFind(folded(key));
    if (line == found.keys.cend()) return std::nullopt;
    return valueOf(decoded(found.lines[*line], m_encoding));
}

void IniText::set(const QString &section, const QString &key, const QString &value) {
    const QString name = oneLine(key);
    const QByteArray entry = lineOf(name + '=' + oneLine(value));
    Section &target = sectionToWrite(oneLine(section));
    if (const auto line = target.keys.constFind(folded(name)); line != target.keys.cend()) {
        target.lines[*line] = entry;
        return;
    }
    // Only blank lines follow the place, so no key's line moves.
    const qsizetype place = afterLastText(target);
    target.lines.insert(place, entry);
    target.keys.insert(folded(name), place);
}

IniText::Section &IniText::sectionToWrite(const QString &name) {
    if (const auto at = m_sectionAt.constFind(folded(name)); at != m_sectionAt.cend()) return m_sections[*at];
    m_sectionAt.insert(folded(name), m_sections.size());
    return m_sections.emplace_back(Section{lineOf('[' + name + ']'), {}, {}});
}

// After the section's last line that is not blank, so that a blank line
// between sections stays between them.
qsizetype IniText::afterLastText(const Section &section) const {
    qsizetype place = section.lines.size();
    while (place > 0 && decoded(section.lines[place - 1], m_encoding).trimmed().isEmpty()) --place;
    return place;
}

QByteArray IniText::lineOf(const QString &text) const {
    QByteArray line = encoded(text, m_encoding);
    if (m_crlf) line += '\r';
    return line;
}

QByteArray IniText::bytes() const {
    QByteArray bytes;
    if (m_encoding == Encoding::Utf8WithMark) bytes += kByteOrderMark;
    for (const Section &section : m_sections) {
        if (&section != &m_sections.front()) bytes.append(section.header).append('\n');
        for (const QByteArray &line : section.lines) bytes.append(line).append('\n');
    }
    return bytes;
}

// What tells that the file on disk is no longer the one last read.
struct FileStamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const FileStamp &) const = default;
};

qint64 nanoseconds(const timespec &time) { return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

FileStamp stampOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return {true,
            quint64(info.st_dev),
            quint64(info.st_ino),
            qint64(info.st_size),
            nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim)};
}

std::optional<QByteArray> readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

void saveWhole(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) throw writeError(path);
}

bool lockExclusive(int fd) {
    int result = 0;
    do result = ::flock(fd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// The turn of one console to write the file: an exclusive flock on a file
// of its own beside it, since the file itself is replaced by every write
// (a lock on it would stay on the old inode). The holder removes the lock
// file before letting go; a lock won on a file that is no longer at that
// path is let go and taken again on the one that is, so that two consoles
// never hold it at once. A lock file left by a console that was killed is
// simply taken over.
class WriteLock {
public:
    explicit WriteLock(const QString &iniPath);
    ~WriteLock();
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

private:
    bool stillAtItsPath() const;

    QByteArray m_path;
    int m_fd = -1;
};

WriteLock::WriteLock(const QString &iniPath) : m_path(QFile::encodeName(iniPath + QStringLiteral(".lock"))) {
    for (;;) {
        m_fd = ::open(m_path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) throw writeError(iniPath);
        if (!lockExclusive(m_fd)) {
            ::close(m_fd);
            throw writeError(iniPath);
        }
        if (stillAtItsPath()) return;
        ::close(m_fd);
    }
}

WriteLock::~WriteLock() {
    // Best effort: a lock file that stays is taken over by the next write.
    ::unlink(m_path.constData());
    ::close(m_fd);
}

bool WriteLock::stillAtItsPath() const {
    struct stat held {
    }, named{};
    return ::fstat(m_fd, &held) == 0 && ::stat(m_path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

} // namespace

// The file of one path as all its IniFiles see it: parsed once, parsed
// again only when the file on disk has changed.
class IniDocument {
public:
    explicit IniDocument(const QString &path) : m_path(path) {}

    // The text as the file on disk holds it now.
    const IniText &current();
    void write(const QString &section, const IniFile::Values &values);

private:
    void catchUpUnderLock();
    void take(const QByteArray &bytes);

    QString m_path;
    std::optional<FileStamp> m_seen; // none before the first read
    QByteArray m_bytes;              // what m_text was parsed from
    IniText m_text;
};

const IniText &IniDocument::current() {
    const FileStamp stamp = stampOf(m_path);
    if (m_seen != stamp) {
        take(readFile(m_path).value_or(QByteArray()));
        m_seen = stamp;
    }
    return m_text;
}

void IniDocument::write(const QString &section, const IniFile::Values &values) {
    const WriteLock lock(m_path);
    catchUpUnderLock();
    IniText edited = m_text;
    for (const auto &[key, value] : values) edited.set(section, key, value);
    const QByteArray bytes = edited.bytes();
    saveWhole(m_path, bytes);
    m_text = std::move(edited);
    m_bytes = bytes;
    m_seen = stampOf(m_path);
}

// Whatever another console wrote since this one last looked is in the
// file: its bytes are read again every time (a file's times are too coarse
// to tell two writes within one tick apart), and parsed again when they
// differ. A file that is there but cannot be read is not written over.
void IniDocument::catchUpUnderLock() {
    const FileStamp stamp = stampOf(m_path);
    const std::optional<QByteArray> bytes = readFile(m_path);
    if (!bytes && stamp.exists) throw writeError(m_path);
    take(bytes.value_or(QByteArray()));
    m_seen = stamp;
}

void IniDocument::take(const QByteArray &bytes) {
    if (bytes == m_bytes) return;
    m_text = IniText::parse(bytes);
    m_bytes = bytes;
}

namespace {

std::shared_ptr<IniDocument> sharedDocument(const QString &path) {
    // Used from the window's thread alone, as the commands that hold them.
    static QHash<QString, std::weak_ptr<IniDocument>> documents;
    std::weak_ptr<IniDocument> &slot = documents[path];
    std::shared_ptr<IniDocument> document = slot.lock();
    if (!document) slot = document = std::make_shared<IniDocument>(path);
    return document;
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path), m_document(sharedDocument(path)) {}

IniFile::~IniFile() = default;

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const {
    return m_document->current().value(section, key).value_or(defaultValue);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value) {
    writeSection(section, {{key, value}});
}

void IniFile::writeSection(const QString &section, const Values &values) {
    if (!values.isEmpty()) m_document->write(section, values);
}
