// SPDX-License-Identifier: MIT
// The console installed for every user of the machine: its folder (/usr/bin)
// is not theirs to write, so the INI file goes to the user's configuration
// folder instead, and the header and the library come from the
// installation's own folders when they are not beside the program.
#include "consoletestsupport.h"

#include "framework/commandcontainer.h"
#include "window/pageset.h"
#include "window/tmainform.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>

#include <optional>

#include <unistd.h>

using namespace consoletest;

namespace {

// An environment variable set (or unset) for a while, then as it was.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const std::optional<QString> &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name)) {
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~ScopedVariable() {
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

// The program's folder taken for one that cannot be written, as /usr/bin is
// for a user; the folder asked about is kept.
class ReadOnlyProgramFolder {
public:
    ReadOnlyProgramFolder() {
        ConsolePaths::setFolderWritableCheck([this](const QString &folder) {
            m_asked << folder;
            return false;
        });
    }
    ~ReadOnlyProgramFolder() { ConsolePaths::setFolderWritableCheck({}); }
    ReadOnlyProgramFolder(const ReadOnlyProgramFolder &) = delete;
    ReadOnlyProgramFolder &operator=(const ReadOnlyProgramFolder &) = delete;

    const QStringList &asked() const { return m_asked; }

private:
    QStringList m_asked;
};

QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

QString readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs the first page, "connect", with the port given.
void runConnect(TMainForm &form, int port) {
    form.pageControl()->setCurrentIndex(0);
    form.pageControl()->page(0)->findChild<QSpinBox *>("portNum")->setValue(port);
    QTest::mouseClick(form.findChild<QPushButton *>("btnStart"), Qt::LeftButton);
}

QString resultCode(const TMainForm &form) { return form.findChild<QLineEdit *>("edtResCode")->text(); }

} // namespace

class InstalledTest : public QObject {
    Q_OBJECT

private slots:
    void folderWritable_data();
    void folderWritable();
    void iniFileBesideAWritableProgram();
    void iniFileInTheUserConfiguration_data();
    void iniFileInTheUserConfiguration();
    void valuesAreKeptInTheUserConfiguration();
    void neitherPlaceWritableIsShownAndNothingRuns();
    void headerAndLibraryFromTheInstallation_data();
    void headerAndLibraryFromTheInstallation();
};

void InstalledTest::folderWritable_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("writable");
    QTest::newRow("a folder of one's own") << "own" << true;
    // Root writes whatever the mode says.
    QTest::newRow("a folder of mode 0555") << "mode" << false;
    // No one, root included, makes a file there.
    QTest::newRow("/proc") << "/proc" << false;
    QTest::newRow("a missing folder") << "missing" << false;
    QTest::newRow("a file") << "file" << false;
}

void InstalledTest::folderWritable() {
    QFETCH(QString, kind);
    QFETCH(bool, writable);
    QTemporaryDir dir;
    QString folder = dir.path();
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    if (kind == "mode") {
        if (geteuid() == 0) QSKIP("root writes into a folder of mode 0555");
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (kind == "missing") {
        folder = dir.filePath("missing");
    } else if (kind == "file") {
        folder = dir.filePath("file");
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind != "own") {
        folder = kind;
    }
    QCOMPARE(ConsolePaths::folderWritable(folder), writable);
    // The file made to find out is gone again.
    if (kind == "own") QCOMPARE(filesIn(folder), QStringList());
}

void InstalledTest::iniFileBesideAWritableProgram() {
    QTemporaryDir config;
    ScopedVariable xdg("XDG_CONFIG_HOME", config.path());
    ProgramFolder folder({.library = false});
    QCOMPARE(ConsolePaths::iniFilePath(), folder.iniPath());
    QVERIFY(!QFileInfo::exists(config.filePath("zelm")));
}

void InstalledTest::iniFileInTheUserConfiguration_data() {
    // XDG_CONFIG_HOME (unset when null), and the INI file's folder; "~" is a
    // temporary folder that is also HOME.
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("iniFolder");
    QTest::newRow("XDG_CONFIG_HOME set") << "~/settings of mine"
                                         << "~/settings of mine/zelm";
    QTest::newRow("XDG_CONFIG_HOME and its parents missing") << "~/a/b/c"
                                                             << "~/a/b/c/zelm";
    QTest::newRow("XDG_CONFIG_HOME unset") << QString() << "~/.config/zelm";
    QTest::newRow("XDG_CONFIG_HOME empty") << ""
                                           << "~/.config/zelm";
    // Relative paths mean nothing there.
    QTest::newRow("XDG_CONFIG_HOME relative") << "relative"
                                              << "~/.config/zelm";
}

void InstalledTest::iniFileInTheUserConfiguration() {
    QFETCH(QString, variable);
    QFETCH(QString, iniFolder);
    QTemporaryDir home;
    const auto underHome = [&](QString path) { return path.startsWith('~') ? path.replace(0, 1, home.path()) : path; };
    ScopedVariable homeVariable("HOME", home.path());
    ScopedVariable xdg("XDG_CONFIG_HOME", variable.isNull() ? std::nullopt : std::optional(underHome(variable)));
    ProgramFolder folder({.library = false});
    ReadOnlyProgramFolder readOnly;

    const QString expected = underHome(iniFolder) + "/ZELMTest.INI";
    QCOMPARE(ConsolePaths::iniFilePath(), expected);
    QCOMPARE(readOnly.asked(), QStringList({QFileInfo(folder.iniPath()).absolutePath()}));
    // The folder is made, for its owner alone; the file waits for a write.
    const QFileInfo made(underHome(iniFolder));
    QVERIFY(made.isDir());
    QCOMPARE(made.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                   QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    QVERIFY(!QFileInfo::exists(expected));
    QVERIFY(!QFileInfo::exists(folder.iniPath()));
    QVERIFY(!QFileInfo::exists(folder.path("relative")));
}

void InstalledTest::valuesAreKeptInTheUserConfiguration() {
    QTemporaryDir config;
    ScopedVariable xdg("XDG_CONFIG_HOME", config.path());
    EmulatedRegister emulated;
    ProgramFolder folder;
    ReadOnlyProgramFolder readOnly;
    const QString iniPath = config.filePath("zelm/ZELMTest.INI");
    MessageCatcher messages;
    {
        TMainForm form;
        runConnect(form, kPort);
        QCOMPARE(messages.messages(), QStringList());
        QCOMPARE(resultCode(form), QString("0"));
        // The console never closes a port of its own accord.
        form.pageControl()->setCurrentIndex(1);
        form.btnStartClick();
        QCOMPARE(resultCode(form), QString("0"));
    }
    QCOMPARE(readFile(iniPath), QString("[ZELM_connect]\nportNum=%1\n").arg(kPort));
    QVERIFY(!QFileInfo::exists(folder.iniPath()));

    // The next start reads the values back from there.
    TMainForm again;
    QCOMPARE(again.pageControl()->page(0)->findChild<QSpinBox *>("portNum")->value(), kPort);
    QCOMPARE(messages.messages(), QStringList());
}

void InstalledTest::neitherPlaceWritableIsShownAndNothingRuns() {
    QTemporaryDir dir;
    // A file where a folder should be made: no one can make it.
    {
        QFile file(dir.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ScopedVariable xdg("XDG_CONFIG_HOME", dir.filePath("file/config"));
    ProgramFolder folder;
    ReadOnlyProgramFolder readOnly;
    MessageCatcher messages;
    TMainForm form;
    QCOMPARE(messages.messages(), QStringList());
    runConnect(form, kPort);
    QCOMPARE(messages.messages(), QStringList({"Unable to write to " + dir.filePath("file/config/zelm/ZELMTest.INI")}));
    // Nothing was called, so there is no status to show.
    QCOMPARE(resultCode(form), QString());
    QVERIFY(!QFileInfo::exists(folder.iniPath()));
}

void InstalledTest::headerAndLibraryFromTheInstallation_data() {
    QTest::addColumn<bool>("beside");
    QTest::newRow("only the installed ones") << false;
    // The current folder's header, and a library beside the program, come
    // first.
    QTest::newRow("a header in the current folder, a library beside") << true;
}

void InstalledTest::headerAndLibraryFromTheInstallation() {
    QFETCH(bool, beside);
    // prefix/bin/ZELMTest, with the library and the header where an
    // installation puts them.
    QTemporaryDir prefix;
    const QDir bin(prefix.filePath("bin"));
    const QString libraryFolder = QDir::cleanPath(bin.filePath(ConsolePaths::installedLibraryDir));
    const QString dataFolder = QDir::cleanPath(bin.filePath(ConsolePaths::installedDataDir));
    QVERIFY(libraryFolder.startsWith(prefix.path() + '/'));
    QVERIFY(dataFolder.startsWith(prefix.path() + '/'));
    QVERIFY(QDir().mkpath(bin.path()) && QDir().mkpath(libraryFolder) && QDir().mkpath(dataFolder));
    const QString installedLibrary = libraryFolder + '/' + ConsolePaths::libraryFile;
    QVERIFY(QFile::link(ZELM_LIBRARY_PATH, installedLibrary));
    QVERIFY(QFile::copy(ZELM_HEADER_PATH, dataFolder + "/ZELMEGH.H"));

    QTemporaryDir current;
    const QString besideLibrary = bin.filePath(ConsolePaths::libraryFile);
    const QString currentHeader = "// ZELM_connect: the current folder's\n//------------\n";
    if (beside) {
        QVERIFY(QFile::link(ZELM_PARTIAL_LIBRARY_PATH, besideLibrary));
        QFile header(current.filePath("ZELMEGH.H"));
        QVERIFY(header.open(QIODevice::WriteOnly));
        header.write(currentHeader.toUtf8());
    }
    ConsolePaths::setProgramFile(bin.filePath("ZELMTest"));
    const QString previousCurrent = QDir::currentPath();
    QDir::setCurrent(current.path());
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(previousCurrent);
        ConsolePaths::setProgramFile(QString());
    });

    MessageCatcher messages;
    QWidget form;
    CommandContainer container(&form, catalogueCommands());
    QCOMPARE(messages.messages(), QStringList());
    QVERIFY(container.library().isLoaded());
    QCOMPARE(container.library().filePath(), beside ? besideLibrary : installedLibrary);
    const QString expectedHeader = beside ? currentHeader : readFile(ZELM_HEADER_PATH);
    QCOMPARE(container.headerLines().join('\n') + '\n', expectedHeader);
}

QTEST_MAIN(InstalledTest)
#include "tst_installed.moc"
