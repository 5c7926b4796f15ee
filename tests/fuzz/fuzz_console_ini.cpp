// SPDX-License-Identifier: MIT
// The console's INI file fed arbitrary contents: whatever is on disk, a
// read returns the default or a value no longer than the limit, and a write
// of one key reads back as written and leaves every other key that could
// be read before with the value it had.
#include "inifile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

// Names the console really uses, names that differ only by case, and the
// empty ones, which an operator's hand-edited file may well hold.
const QStringList kSections = {"ZELM_printText", "zelm_printtext", "ZELM_connect", "A", ""};
const QStringList kKeys = {"edtText", "EDTTEXT", "portNum", "k", ""};

QString iniPath() {
    // Every write syncs the file to disk: in memory where there is a
    // memory file system, else there would be a hundred runs a second.
    static QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/zelm-ini-XXXXXX")
                                                       : QDir::tempPath() + "/zelm-ini-XXXXXX");
    return dir.filePath("ZELMTest.INI");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString path = iniPath();
    {
        QFile file(path);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        require(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    IniFile ini(path);

    const QString missing = QStringLiteral("\x01missing");
    std::vector<std::pair<std::pair<QString, QString>, QString>> before;
    for (const QString &section : kSections)
        for (const QString &key : kKeys) {
            const QString value = ini.readString(section, key, missing);
            require(value == missing || value.size() <= IniFile::kMaxValueLength);
            before.push_back({{section, key}, value});
        }

    // The section and key to write come from the input, so that every one
    // of them gets written into files of every shape.
    const QString section = kSections[size ? data[0] % kSections.size() : 0];
    const QString key = kKeys[size > 1 ? data[1] % kKeys.size() : 0];
    ini.writeString(section, key, QStringLiteral("written"));
    require(ini.readString(section, key, missing) == QStringLiteral("written"));
    for (const auto &[name, value] : before) {
        const bool same =
            name.first.compare(section, Qt::CaseInsensitive) == 0 && name.second.compare(key, Qt::CaseInsensitive) == 0;
        if (!same) require(ini.readString(name.first, name.second, missing) == value);
    }
    return 0;
}
