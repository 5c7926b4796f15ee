#include "inifile.h"

#include "consoleerror.h"

#include <QFile>
#include <QSaveFile>

#include <optional>

namespace {

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The section a line opens, if it is a "[name]" line.
std::optional<QString> sectionOf(const QString &line) {
    const QString trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith('[')) return std::nullopt;
    const qsizetype close = trimmed.indexOf(']');
    if (close < 0) return std::nullopt;
    return trimmed.mid(1, close - 1).trimmed();
}

// The key of a "key=value" line; none for a comment or a line without "=".
std::optional<QString> keyOf(const QString &line) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(';')) return std::nullopt;
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) return std::nullopt;
    return line.left(equals).trimmed();
}

QString valueOf(const QString &line) {
    QString value = line.mid(line.indexOf('=') + 1).trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.left(IniFile::kMaxValueLength);
}

// Where a section's lines run: from its header to the next one.
struct SectionSpan {
    qsizetype header = -1;
    qsizetype end = -1;
};

SectionSpan findSection(const QStringList &lines, const QString &section) {
    SectionSpan span;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<QString> name = sectionOf(lines[i]);
        if (!name) continue;
        if (span.header >= 0) {
            span.end = i;
            return span;
        }
        if (sameName(*name, section)) span.header = i;
    }
    if (span.header >= 0) span.end = lines.size();
    return span;
}

qsizetype findKey(const QStringList &lines, const SectionSpan &span, const QString &key) {
    for (qsizetype i = span.header + 1; i < span.end; ++i)
        if (const std::optional<QString> name = keyOf(lines[i]); name && sameName(*name, key)) return i;
    return -1;
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path) {}

QStringList IniFile::readLines() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    for (QString &line : lines)
        if (line.endsWith('\r')) line.chop(1);
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const {
    const QStringList lines = readLines();
    const SectionSpan span = findSection(lines, section);
    if (span.header < 0) return defaultValue;
    const qsizetype at = findKey(lines, span, key);
    return at < 0 ? defaultValue : valueOf(lines[at]);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value) {
    // A file that is there but cannot be read would be replaced by one that
    // holds this key alone, and every other command's values would be lost:
    // refuse the write instead.
    QFile existing(m_path);
    if (existing.exists() && !existing.open(QIODevice::ReadOnly))
        throw ConsoleError(QStringLiteral("Unable to write to %1").arg(m_path));
    existing.close();
    QStringList lines = readLines();
    const QString entry = key + '=' + value;
    const SectionSpan span = findSection(lines, section);
    if (span.header < 0) {
        lines << '[' + section + ']' << entry;
    } else if (const qsizetype at = findKey(lines, span, key); at >= 0) {
        lines[at] = entry;
    } else {
        // After the section's last line that is not blank, so that a blank
        // line between sections stays between them.
        qsizetype last = span.end - 1;
        while (last > span.header && lines[last].trimmed().isEmpty()) --last;
        lines.insert(last + 1, entry);
    }

    QSaveFile file(m_path);
    const QByteArray text = (lines.join('\n') + '\n').toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw ConsoleError(QStringLiteral("Unable to write to %1").arg(m_path));
}
