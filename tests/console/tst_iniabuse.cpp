// SPDX-License-Identifier: MIT
// The INI file as operators and crashes leave it: cut off, full of garbage,
// saved by another editor, not a file at all. Reading never fails and gives
// the default for what cannot be found; a write of one command's key keeps
// every other value that could be read before; a file that cannot be
// written is a message in the window, not a crash.
#include "consoletestsupport.h"

#include "framework/consoleerror.h"
#include "framework/inifile.h"
#include "window/pageset.h"
#include "window/tmainform.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace consoletest;

namespace {

// What the console's commands keep, and names that differ only by case.
const QStringList kSections = {"ZELM_connect", "ZELM_printText", "zelm_printtext", "ZELM_setTax", ""};
const QStringList kKeys = {"portNum", "edtText", "EDTTEXT", "k", ""};

// The whole literal, NULs and all.
template <std::size_t N>
QByteArray bytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

QByteArray randomBytes(int size) {
    QRandomGenerator random(20240611);
    QByteArray bytes(size, '\0');
    for (char &byte : bytes) byte = char(random.bounded(256));
    return bytes;
}

QByteArray enormousLine() { return "[ZELM_printText]\nedtText=" + QByteArray(1 << 20, 'x') + "\nk=after\n"; }

// The files, each with one value that must read as given (or "0" when
// nothing can be found).
void addDamagedFiles() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("cut off mid-value") << QByteArray("[ZELM_connect]\nportNum=12\n[ZELM_printText]\nedtText=hel")
                                       << "ZELM_printText"
                                       << "edtText"
                                       << "hel";
    QTest::newRow("cut off mid-key") << QByteArray("[ZELM_connect]\nportNum=12\nedtTe") << "ZELM_connect"
                                     << "edtTe"
                                     << "0";
    QTest::newRow("cut off mid-section") << QByteArray("[ZELM_connect]\nportNum=12\n[ZELM_printT") << "ZELM_connect"
                                         << "portNum"
                                         << "12";
    QTest::newRow("random bytes") << randomBytes(64 * 1024) << "ZELM_connect"
                                  << "portNum"
                                  << "0";
    QTest::newRow("random bytes after a value")
        << QByteArray("[ZELM_connect]\nportNum=3\n") + randomBytes(4096) << "ZELM_connect"
        << "portNum"
        << "3";
    QTest::newRow("NULs") << bytes("[ZELM_connect]\nportNum=4\0\0\0\n\0\0[\0]\nk=\0v\n") << "ZELM_connect"
                          << "portNum" << QString::fromLatin1("4\0\0\0", 4);
    // Not UTF-8, so a file written on Windows: its bytes are Windows-1251.
    QTest::newRow("invalid UTF-8") << QByteArray("[ZELM_connect]\n\xff\xfe=\xc3\nportNum=\xed\xa0\x80\x35\n")
                                   << "ZELM_connect"
                                   << "portNum" << QString("н\u00a0Ђ5");
    QTest::newRow("enormous line") << enormousLine() << "ZELM_printText"
                                   << "edtText" << QString(IniFile::kMaxValueLength, 'x');
    QTest::newRow("after an enormous line") << enormousLine() << "ZELM_printText"
                                            << "k"
                                            << "after";
    QTest::newRow("CRLF") << QByteArray("[ZELM_connect]\r\nportNum=5\r\n\r\n[ZELM_setTax]\r\nk=\"6\"\r\n")
                          << "ZELM_setTax"
                          << "k"
                          << "6";
    // The first of two sections of one name is the one read.
    QTest::newRow("duplicate sections, first")
        << QByteArray("[ZELM_connect]\nportNum=7\n[ZELM_connect]\nportNum=8\nk=9\n") << "ZELM_connect"
        << "portNum"
        << "7";
    QTest::newRow("duplicate sections, second only")
        << QByteArray("[ZELM_connect]\nportNum=7\n[zelm_connect]\nportNum=8\nk=9\n") << "ZELM_connect"
        << "k"
        << "0";
    QTest::newRow("duplicate keys") << QByteArray("[ZELM_connect]\nportNum=1\nPORTNUM=2\n") << "ZELM_connect"
                                    << "portNum"
                                    << "1";
    QTest::newRow("empty file") << QByteArray() << "ZELM_connect"
                                << "portNum"
                                << "0";
    QTest::newRow("only newlines") << QByteArray(1000, '\n') << ""
                                   << ""
                                   << "0";
}

void writeFile(const QString &path, const QByteArray &contents) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), contents.size());
}

} // namespace

class IniAbuseTest : public QObject {
    Q_OBJECT

private slots:
    void damagedFilesReadSanely_data() { addDamagedFiles(); }
    void damagedFilesReadSanely();
    void aWriteKeepsWhatCouldBeRead_data() { addDamagedFiles(); }
    void aWriteKeepsWhatCouldBeRead();
    void aFileThatCannotBeOpenedReadsAsDefaults_data();
    void aFileThatCannotBeOpenedReadsAsDefaults();
    void anUnwritableFileIsShownAndTheCommandNotRun();
    void anUnreadableFileIsNotReplaced();
    void aSocketInItsPlaceIsNotReplaced();
};

void IniAbuseTest::damagedFilesReadSanely() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    ProgramFolder folder({.library = false, .header = false});
    writeFile(folder.iniPath(), contents);
    const IniFile ini(folder.iniPath());
    QCOMPARE(ini.readString(section, key, "0"), value);
    for (const QString &anySection : kSections)
        for (const QString &anyKey : kKeys)
            QVERIFY(ini.readString(anySection, anyKey, "0").size() <= IniFile::kMaxValueLength);
}

void IniAbuseTest::aWriteKeepsWhatCouldBeRead() {
    QFETCH(QByteArray, contents);
    ProgramFolder folder({.library = false, .header = false});
    // One command's key written into each shape of file, in each section:
    // its own and the others' values are what they were.
    for (const QString &written : kSections) {
        writeFile(folder.iniPath(), contents);
        IniFile ini(folder.iniPath());
        QMap<QPair<QString, QString>, QString> before;
        for (const QString &section : kSections)
            for (const QString &key : kKeys) before[{section, key}] = ini.readString(section, key, "\x01none");
        ini.writeString(written, "portNum", "written");
        QCOMPARE(ini.readString(written, "portNum", "0"), QString("written"));
        for (auto at = before.cbegin(); at != before.cend(); ++at) {
            if (!at.key().first.compare(written, Qt::CaseInsensitive) &&
                !at.key().second.compare("portNum", Qt::CaseInsensitive))
                continue;
            QCOMPARE(ini.readString(at.key().first, at.key().second, "\x01none"), at.value());
        }
    }
}

void IniAbuseTest::aFileThatCannotBeOpenedReadsAsDefaults_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder in its place") << "folder";
    QTest::newRow("a link to itself") << "loop";
    // Root reads whatever the mode says.
    QTest::newRow("no permission") << "mode";
}

void IniAbuseTest::aFileThatCannotBeOpenedReadsAsDefaults() {
    QFETCH(QString, kind);
    ProgramFolder folder({.library = false, .header = false});
    const QString path = folder.iniPath();
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "loop") {
        QVERIFY(QFile::link(path, path));
    } else {
        if (geteuid() == 0) QSKIP("root reads a file of mode 000");
        writeFile(path, "[ZELM_connect]\nportNum=3\n");
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    }
    const IniFile ini(path);
    for (const QString &section : kSections)
        for (const QString &key : kKeys) QCOMPARE(ini.readString(section, key, "0"), QString("0"));
}

void IniAbuseTest::anUnwritableFileIsShownAndTheCommandNotRun() {
    ProgramFolder folder;
    QVERIFY(QDir().mkdir(folder.iniPath()));
    MessageCatcher messages;
    TMainForm form;
    QVERIFY(messages.messages().isEmpty());
    form.pageControl()->setCurrentIndex(0);
    form.btnStartClick();
    QCOMPARE(messages.messages(), QStringList({"Unable to write to " + folder.iniPath()}));
    // Nothing was called, so there is no status to show.
    QCOMPARE(form.findChild<QLineEdit *>("edtResCode")->text(), QString());
    QVERIFY(QFileInfo(folder.iniPath()).isDir());
}

// Writing into a file it cannot read would keep only the new key; the write
// is refused and the file keeps every other command's values.
void IniAbuseTest::anUnreadableFileIsNotReplaced() {
    if (geteuid() == 0) QSKIP("root reads a file of mode 000");
    ProgramFolder folder({.library = false, .header = false});
    const QString path = folder.iniPath();
    const QByteArray saved = "[ZELM_connect]\nportNum=3\n[ZELM_login]\nname=Ivanova\n";
    writeFile(path, saved);
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    IniFile ini(path);
    QVERIFY_THROWS_EXCEPTION(ConsoleError, ini.writeString("ZELM_connect", "portNum", "4"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
}

// The same for whoever runs the test: root reads a file of mode 000, but
// nobody opens a socket as a file.
void IniAbuseTest::aSocketInItsPlaceIsNotReplaced() {
    ProgramFolder folder({.library = false, .header = false});
    const QByteArray path = QFile::encodeName(folder.iniPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(socket >= 0);
    QCOMPARE(::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    IniFile ini(folder.iniPath());
    QCOMPARE(ini.readString("ZELM_connect", "portNum", "0"), QString("0"));
    QVERIFY_THROWS_EXCEPTION(ConsoleError, ini.writeString("ZELM_connect", "portNum", "4"));
    ::close(socket);
    struct stat info {};
    QCOMPARE(::stat(path.constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
}

QTEST_MAIN(IniAbuseTest)
#include "tst_iniabuse.moc"
