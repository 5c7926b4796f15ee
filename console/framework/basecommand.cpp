// SPDX-License-Identifier: MIT
#include "basecommand.h"

#include "commandcontainer.h"
#include "consolepaths.h"

BaseCommand::BaseCommand(const QString &description, const QString &functionName)
    : m_description(description), m_functionName(functionName), m_iniFile(ConsolePaths::iniFilePath()) {}

BaseCommand::~BaseCommand() = default;

void BaseCommand::bindFunction() {
    if (m_owner && m_owner->library().isLoaded()) m_proc = m_owner->library().function(m_functionName);
}

quint8 BaseCommand::makeCommand() {
    saveParams();
    return internalCommand();
}

void BaseCommand::writeParam(const QString &key, const QString &value) {
    m_iniFile.writeString(m_functionName, key, value);
}

void BaseCommand::writeParams(const IniFile::Values &values) { m_iniFile.writeSection(m_functionName, values); }

QString BaseCommand::readParam(const QString &key) const {
    return m_iniFile.readString(m_functionName, key, QStringLiteral("0"));
}

namespace {
// Blanks and control characters off both ends, as the header's lines may
// carry tabs and carriage returns.
QString trimmed(const QString &line) {
    qsizetype first = 0, last = line.size();
    while (first < last && line[first] <= QChar(' ')) ++first;
    while (last > first && line[last - 1] <= QChar(' ')) --last;
    return line.mid(first, last - first);
}
} // namespace

void BaseCommand::fillComments(QStringList &lines) const {
    lines.clear();
    if (!m_owner) return;
    const QStringList &header = m_owner->headerLines();
    // The name is looked for as a substring, so the header must open each
    // function's own block before any line that merely mentions it.
    qsizetype start = 0;
    for (; start < header.size(); ++start) {
        const QString line = trimmed(header[start]);
        if (line.size() > 2 && line.startsWith(QLatin1String("//")) && line.contains(m_functionName)) break;
    }
    for (qsizetype i = start; i < header.size(); ++i) {
        QString line = trimmed(header[i]);
        if (line.contains(QLatin1String("------------"))) break;
        // Whatever the two characters are: a block's lines all start "//".
        if (line.size() >= 2) line.remove(0, 2);
        lines << line;
    }
}
