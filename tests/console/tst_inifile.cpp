// SPDX-License-Identifier: MIT
// The console's INI file as operators use it: values pasted with their line
// breaks, files written on Windows, two consoles writing one file at once,
// and a file read by every page at a start and written by every run.
#include "consoletestsupport.h"

#include "framework/basecommand.h"
#include "framework/commandcontainer.h"
#include "framework/consoleerror.h"
#include "framework/inifile.h"
#include "window/tmainform.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

using namespace consoletest;

namespace {

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &contents) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), contents.size());
}

// The opens of one file of a folder and the new files put in its place,
// as the kernel tells them (inotify). Each event is queued by the call that
// causes it, so all of a call's events are there when it returns. Closes
// are watched too: the kernel merges an event into the one before it when
// they are alike, and an open always follows a close.
class FileEvents {
public:
    struct Counts {
        int opened = 0;
        int replaced = 0;
    };

    FileEvents(const QString &folder, const QString &name) : m_name(QFile::encodeName(name)) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0 || inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                          IN_OPEN | IN_CLOSE | IN_CREATE | IN_MOVED_TO) < 0)
            qFatal("inotify on %s: %s", qPrintable(folder), strerror(errno));
    }
    ~FileEvents() { ::close(m_fd); }
    FileEvents(const FileEvents &) = delete;
    FileEvents &operator=(const FileEvents &) = delete;

    // The events since the last call.
    Counts take() {
        Counts counts;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t size; (size = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (!event->len || m_name != event->name) continue;
                if (event->mask & IN_OPEN) ++counts.opened;
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) ++counts.replaced;
            }
        }
        return counts;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
};

// The file the line-break cases write into.
const QByteArray kThreeSections = "[ZELM_connect]\nportNum=3\n"
                                  "[ZELM_printText]\ntext=old\nk=kept\n"
                                  "[ZELM_login]\nname=Иванова\n";

// Иванова, Отдел and старый in Windows-1251.
const QByteArray kIvanova1251 = "\xC8\xE2\xE0\xED\xEE\xE2\xE0";
const QByteArray kOtdel1251 = "\xCE\xF2\xE4\xE5\xEB";
const QByteArray kStaryi1251 = "\xF1\xF2\xE0\xF0\xFB\xE9";

// The console's other consoles, in the concurrent writes' case: the test
// program started again with these arguments.
const char *const kWriterMode = "--write-keys-as-another-console";
const QString kSharedSection = "ZELM_shared";
QString writerKey(int writer, int index) { return QStringLiteral("w%1k%2").arg(writer).arg(index); }
QString writerValue(int writer, int index) { return QStringLiteral("value %1 of writer %2").arg(index).arg(writer); }

// Writes its keys, one write each, once the test says go (a line on its
// input), so that the consoles start writing together.
int writeKeysAsAnotherConsole(const QString &path, int writer, int count) {
    std::string go;
    std::getline(std::cin, go);
    IniFile ini(path);
    try {
        for (int i = 0; i < count; ++i) ini.writeString(kSharedSection, writerKey(writer, i), writerValue(writer, i));
    } catch (const ConsoleError &error) {
        std::cerr << error.what() << '\n';
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

} // namespace

class IniFileTest : public QObject {
    Q_OBJECT

private slots:
    void lineBreaksStayOutOfTheFile_data();
    void lineBreaksStayOutOfTheFile();
    void aPastedLineBreakComesBackOnOneLine();

    void russianTextIsReadFromEitherEncoding_data();
    void russianTextIsReadFromEitherEncoding();
    void aWriteKeepsTheFilesEncoding_data();
    void aWriteKeepsTheFilesEncoding();
    void aWindowsFilesValuesShowOnTheirPages();

    void consolesWritingAtOnceKeepEachOthersKeys();
    void aLockThatCannotBeMadeFailsTheWrite_data();
    void aLockThatCannotBeMadeFailsTheWrite();
    void aLockLeftByAKilledConsoleIsTakenOver();

    void aStartReadsTheFileOnce();
    void aPageIsSavedInOneWriteAndReadWithoutOpeningTheFile();
    void aSectionsKeysAreWrittenInTheirOrder();
};

void IniFileTest::lineBreaksStayOutOfTheFile_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("LF") << "one\ntwo" << QByteArray("one two") << "one two";
    QTest::newRow("CR LF, one blank") << "one\r\ntwo" << QByteArray("one two") << "one two";
    QTest::newRow("a lone CR") << "one\rtwo" << QByteArray("one two") << "one two";
    QTest::newRow("LF CR, two breaks") << "one\n\rtwo" << QByteArray("one  two") << "one  two";
    QTest::newRow("a line like a section")
        << "one\n[ZELM_connect]\nportNum=99" << QByteArray("one [ZELM_connect] portNum=99")
        << "one [ZELM_connect] portNum=99";
    QTest::newRow("a line like a key") << "one\r\nk=stolen" << QByteArray("one k=stolen") << "one k=stolen";
    QTest::newRow("breaks at both ends") << "\r\n[ZELM_login]\n" << QByteArray(" [ZELM_login] ") << "[ZELM_login]";
    QTest::newRow("the other line ends") << QString("a\u2028b\u2029c\u0085d\ve\ff") << QByteArray("a b c d e f")
                                         << "a b c d e f";
}

// The value is one line, read back whole, by this handle and by a fresh
// one; the file holds no new section or key and every other value as it
// was.
void IniFileTest::lineBreaksStayOutOfTheFile() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, written);
    QFETCH(QString, read);
    ProgramFolder folder({.library = false, .header = false});
    writeFile(folder.iniPath(), kThreeSections);
    {
        IniFile ini(folder.iniPath());
        ini.writeString("ZELM_printText", "text", typed);
        QCOMPARE(ini.readString("ZELM_printText", "text", "0"), read);
    }
    QByteArray expected = kThreeSections;
    expected.replace("text=old", "text=" + written);
    QCOMPARE(fileBytes(folder.iniPath()), expected);
    const IniFile fresh(folder.iniPath());
    QCOMPARE(fresh.readString("ZELM_printText", "text", "0"), read);
    QCOMPARE(fresh.readString("ZELM_printText", "k", "0"), QString("kept"));
    QCOMPARE(fresh.readString("ZELM_connect", "portNum", "0"), QString("3"));
    QCOMPARE(fresh.readString("ZELM_login", "name", "0"), QString("Иванова"));
}

void IniFileTest::aPastedLineBreakComesBackOnOneLine() {
    ProgramFolder folder;
    MessageCatcher messages;
    auto form = std::make_unique<TMainForm>();
    form->findChild<QSpinBox *>("portNum")->setValue(5);
    form->commandContainer()->findCommand("ZELM_connect")->saveParams();
    form->findChild<QLineEdit *>("edtText")->setText("first line\n[ZELM_connect]\nportNum=99\n");
    form->commandContainer()->findCommand("ZELM_printText")->saveParams();

    form = std::make_unique<TMainForm>();
    QCOMPARE(form->findChild<QLineEdit *>("edtText")->text(), QString("first line [ZELM_connect] portNum=99"));
    QCOMPARE(form->findChild<QSpinBox *>("portNum")->value(), 5);
    QCOMPARE(folder.iniText(), QString("[ZELM_connect]\nportNum=5\n"
                                       "[ZELM_printText]\ntext=first line [ZELM_connect] portNum=99 \n"));
    QVERIFY(messages.messages().isEmpty());
}

void IniFileTest::russianTextIsReadFromEitherEncoding_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("Windows-1251, CR LF") << "[ZELM_login]\r\nname=" + kIvanova1251 + "\r\nk=1\r\n"
                                         << "name"
                                         << "Иванова";
    QTest::newRow("Windows-1251, quoted") << "[ZELM_login]\nname=\"" + kOtdel1251 + " 1\"\n"
                                          << "name"
                                          << "Отдел 1";
    QTest::newRow("Windows-1251, Ё, ё and №") << QByteArray("[ZELM_login]\nname=\xA8\xB8\xB9 5\n") << "name"
                                              << "Ёё№ 5";
    QTest::newRow("Windows-1251, a key after Russian text")
        << "[ZELM_login]\n" + kIvanova1251 + "=" + kOtdel1251 + "\nname=x\n"
        << "Иванова"
        << "Отдел";
    QTest::newRow("UTF-8") << QByteArray("[ZELM_login]\nname=Иванова\n") << "name"
                           << "Иванова";
    QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF[ZELM_login]\nname=Иванова\n") << "name"
                                                  << "Иванова";
    // The mark says UTF-8, so what is not is damaged UTF-8.
    QTest::newRow("a byte-order mark before bytes that are not UTF-8")
        << "\xEF\xBB\xBF[ZELM_login]\nname=" + kIvanova1251.left(2) + "\n"
        << "name"
        << "\ufffd\ufffd";
}

void IniFileTest::russianTextIsReadFromEitherEncoding() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, key);
    QFETCH(QString, value);
    ProgramFolder folder({.library = false, .header = false});
    writeFile(folder.iniPath(), contents);
    QCOMPARE(IniFile(folder.iniPath()).readString("ZELM_login", key, "0"), value);
}

void IniFileTest::aWriteKeepsTheFilesEncoding_data() {
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("readBack");
    // 0x98 is the one byte Windows-1251 has no character for: read as
    // U+FFFD, it would be written back as "?" if the line were encoded again.
    const QByteArray windows = "; " + kStaryi1251 +
                               "\r\n"
                               "[ZELM_login]\r\nname=" +
                               kIvanova1251 + "\r\n\x98" + kStaryi1251 +
                               "\r\n\r\n"
                               "[ZELM_printText]\r\ntext=" +
                               kStaryi1251 + "\r\n";
    QTest::newRow("Windows-1251, a key replaced")
        << windows << "text"
        << "Отдел №2"
        << QByteArray(windows).replace("text=" + kStaryi1251, "text=" + kOtdel1251 +
                                                                  " \xB9"
                                                                  "2")
        << "Отдел №2";
    QTest::newRow("Windows-1251, a new key in CR LF")
        << windows << "name2"
        << "Отдел"
        << QByteArray(windows).replace("\x98" + kStaryi1251 + "\r\n",
                                       "\x98" + kStaryi1251 + "\r\nname2=" + kOtdel1251 + "\r\n")
        << "Отдел";
    QTest::newRow("Windows-1251, what it has no byte for")
        << windows << "text"
        << "a→b😀é" << QByteArray(windows).replace("text=" + kStaryi1251, "text=a?b??") << "a?b??";
    QTest::newRow("UTF-8") << QByteArray("[ZELM_login]\nname=Петров\n[ZELM_printText]\ntext=старый\n") << "name"
                           << "Иванова" << QByteArray("[ZELM_login]\nname=Иванова\n[ZELM_printText]\ntext=старый\n")
                           << "Иванова";
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF[ZELM_login]\r\nname=x\r\n") << "name"
        << "Иванова" << QByteArray("\xEF\xBB\xBF[ZELM_login]\r\nname=Иванова\r\n") << "Иванова";
    QTest::newRow("a new file") << QByteArray() << "name"
                                << "Иванова" << QByteArray("[ZELM_login]\nname=Иванова\n") << "Иванова";
}

void IniFileTest::aWriteKeepsTheFilesEncoding() {
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QFETCH(QString, readBack);
    ProgramFolder folder({.library = false, .header = false});
    if (!before.isNull()) writeFile(folder.iniPath(), before);
    const QString section = key == "text" ? "ZELM_printText" : "ZELM_login";
    IniFile(folder.iniPath()).writeString(section, key, value);
    QCOMPARE(fileBytes(folder.iniPath()), after);
    // Read afresh, as at the next start.
    const IniFile fresh(folder.iniPath());
    QCOMPARE(fresh.readString(section, key, "0"), readBack);
    if (!before.isNull()) QCOMPARE(fresh.readString("ZELM_login", "name", "0"), key == "name" ? readBack : "Иванова");
}

void IniFileTest::aWindowsFilesValuesShowOnTheirPages() {
    ProgramFolder folder;
    MessageCatcher messages;
    const QByteArray login = "[ZELM_login]\r\nname=" + kIvanova1251 + "\r\n";
    writeFile(folder.iniPath(), login + "[ZELM_printText]\r\ntext=" + kOtdel1251 + " 1\r\n");
    auto form = std::make_unique<TMainForm>();
    QCOMPARE(form->findChild<QLineEdit *>("edtLName")->text(), QString("Иванова"));
    QCOMPARE(form->findChild<QLineEdit *>("edtText")->text(), QString("Отдел 1"));

    form->findChild<QLineEdit *>("edtText")->setText("Отдел 2");
    form->commandContainer()->findCommand("ZELM_printText")->saveParams();
    QCOMPARE(fileBytes(folder.iniPath()), login + "[ZELM_printText]\r\ntext=" + kOtdel1251 + " 2\r\n");
    form = std::make_unique<TMainForm>();
    QCOMPARE(form->findChild<QLineEdit *>("edtText")->text(), QString("Отдел 2"));
    QCOMPARE(form->findChild<QLineEdit *>("edtLName")->text(), QString("Иванова"));
    QVERIFY(messages.messages().isEmpty());
}

// Consoles of their own (this program again), each writing its keys into
// one file, one write per key, all at once. A write reads the whole file
// and renames a new one over it: without the lock, one console's keys fall
// out of the file whenever another's write began before it and ended after
// it. The other program's section makes each write long enough to overlap.
void IniFileTest::consolesWritingAtOnceKeepEachOthersKeys() {
    constexpr int kConsoles = 3;
    constexpr int kKeysEach = 40;
    constexpr int kTrials = 3;
    QByteArray otherProgram = "[Journal]\n";
    for (int line = 0; line < 3000; ++line) otherProgram += "entry" + QByteArray::number(line) + "=receipt closed\n";
    ProgramFolder folder({.library = false, .header = false});
    for (int trial = 0; trial < kTrials; ++trial) {
        writeFile(folder.iniPath(), otherProgram);
        std::vector<std::unique_ptr<QProcess>> consoles;
        for (int writer = 0; writer < kConsoles; ++writer) {
            auto &console = consoles.emplace_back(std::make_unique<QProcess>());
            console->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            console->start(QCoreApplication::applicationFilePath(),
                           {kWriterMode, folder.iniPath(), QString::number(writer), QString::number(kKeysEach)});
            QVERIFY(console->waitForStarted(-1));
        }
        // QProcess writes from its event loop: the go is sent at once, or
        // each console would only hear it while its turn to finish is awaited.
        for (auto &console : consoles) {
            console->write("go\n");
            QVERIFY(console->waitForBytesWritten(-1));
            console->closeWriteChannel();
        }
        for (auto &console : consoles) {
            QVERIFY(console->waitForFinished(-1));
            QCOMPARE(console->exitCode(), EXIT_SUCCESS);
        }

        const IniFile ini(folder.iniPath());
        QStringList lost;
        for (int writer = 0; writer < kConsoles; ++writer)
            for (int i = 0; i < kKeysEach; ++i)
                if (ini.readString(kSharedSection, writerKey(writer, i), "0") != writerValue(writer, i))
                    lost << writerKey(writer, i);
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("trial %1: %2 of %3 keys lost: %4")
                                                .arg(trial)
                                                .arg(lost.size())
                                                .arg(kConsoles * kKeysEach)
                                                .arg(lost.join(' '))));
        QCOMPARE(ini.readString("Journal", "entry2999", "0"), QString("receipt closed"));
        QVERIFY(!QFileInfo::exists(folder.iniPath() + ".lock"));
    }
}

void IniFileTest::aLockThatCannotBeMadeFailsTheWrite_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder in its place") << "folder";
    QTest::newRow("a link to itself") << "loop";
    QTest::newRow("a folder that cannot be written") << "read-only";
}

// The first two for whoever runs the test: root makes files in folders it
// may not write.
void IniFileTest::aLockThatCannotBeMadeFailsTheWrite() {
    QFETCH(QString, kind);
    ProgramFolder folder({.library = false, .header = false});
    const QByteArray saved = "[ZELM_connect]\nportNum=3\n";
    writeFile(folder.iniPath(), saved);
    const QString lock = folder.iniPath() + ".lock";
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner;
    if (kind == "read-only" && geteuid() == 0) QSKIP("root writes into a read-only folder");
    QVERIFY(kind == "folder" ? QDir().mkdir(lock)
            : kind == "loop" ? QFile::link(lock, lock)
                             : QFile::setPermissions(folder.path("."), readOnly));
    IniFile ini(folder.iniPath());
    try {
        ini.writeString("ZELM_connect", "portNum", "4");
        QFAIL("the write went through");
    } catch (const ConsoleError &error) {
        QCOMPARE(error.message(), "Unable to write to " + folder.iniPath());
    }
    QCOMPARE(fileBytes(folder.iniPath()), saved);
    QCOMPARE(ini.readString("ZELM_connect", "portNum", "0"), QString("3"));
    QVERIFY(QFile::setPermissions(folder.path("."), readOnly | QFile::WriteOwner));
}

void IniFileTest::aLockLeftByAKilledConsoleIsTakenOver() {
    ProgramFolder folder({.library = false, .header = false});
    writeFile(folder.iniPath() + ".lock", QByteArray());
    IniFile ini(folder.iniPath());
    ini.writeString("ZELM_connect", "portNum", "4");
    QCOMPARE(fileBytes(folder.iniPath()), QByteArray("[ZELM_connect]\nportNum=4\n"));
    QVERIFY(!QFileInfo::exists(folder.iniPath() + ".lock"));
}

// Forty-eight pages read their values at a start: from one reading of the
// file, however large it is.
void IniFileTest::aStartReadsTheFileOnce() {
    ProgramFolder folder;
    MessageCatcher messages;
    writeFile(folder.iniPath(), "[ZELM_connect]\nportNum=3\n[ZELM_login]\nname=Иванова\n");
    FileEvents events(folder.path("."), "ZELMTest.INI");
    TMainForm form;
    QCOMPARE(form.findChild<QSpinBox *>("portNum")->value(), 3);
    QCOMPARE(form.findChild<QLineEdit *>("edtLName")->text(), QString("Иванова"));
    const FileEvents::Counts counts = events.take();
    QCOMPARE(counts.opened, 1);
    QCOMPARE(counts.replaced, 0);
}

// A page's values go to disk in one new file (after at most one reading,
// under the lock, of what another console may have written), and any
// handle on the file reads them from the copy in memory.
void IniFileTest::aPageIsSavedInOneWriteAndReadWithoutOpeningTheFile() {
    ProgramFolder folder;
    MessageCatcher messages;
    writeFile(folder.iniPath(), "[ZELM_connect]\nportNum=3\n");
    TMainForm form;
    BaseCommand *command = form.commandContainer()->findCommand("ZELM_inputChequeBody");
    QVERIFY(command);
    FileEvents events(folder.path("."), "ZELMTest.INI");
    for (const QString name : {"Хлеб", "Молоко"}) {
        form.findChild<QLineEdit *>("edtICSWaresName")->setText(name);
        command->saveParams();
        const FileEvents::Counts counts = events.take();
        QCOMPARE(counts.replaced, 1);
        QVERIFY(counts.opened <= 1);
        const IniFile other(folder.iniPath());
        QCOMPARE(other.readString("ZELM_inputChequeBody", "waresname", "0"), name);
        QCOMPARE(other.readString("ZELM_connect", "portNum", "0"), QString("3"));
        QCOMPARE(events.take().opened, 0);
    }
    QVERIFY(messages.messages().isEmpty());
}

// As written key by key: a key already there keeps its line, new ones go
// after the section's last line in their order, a key given twice keeps
// its later value.
void IniFileTest::aSectionsKeysAreWrittenInTheirOrder() {
    ProgramFolder folder({.library = false, .header = false});
    writeFile(folder.iniPath(), "[ZELM_login]\nkode=5\npassword=0\n\n[ZELM_connect]\nportNum=3\n");
    IniFile ini(folder.iniPath());
    ini.writeSection("ZELM_login", {{"name", "a"}, {"Password", "1"}, {"datetime", "x"}, {"NAME", "b"}});
    ini.writeSection("ZELM_isAlive", {{"k", "1"}, {"m", "2"}});
    ini.writeSection("ZELM_getCash", {});
    QCOMPARE(fileBytes(folder.iniPath()), QByteArray("[ZELM_login]\nkode=5\nPassword=1\nNAME=b\ndatetime=x\n\n"
                                                     "[ZELM_connect]\nportNum=3\n"
                                                     "[ZELM_isAlive]\nk=1\nm=2\n"));
}

int main(int argc, char **argv) {
    if (argc == 5 && qstrcmp(argv[1], kWriterMode) == 0)
        return writeKeysAsAnotherConsole(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    QApplication app(argc, argv);
    IniFileTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_inifile.moc"
