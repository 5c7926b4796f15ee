// SPDX-License-Identifier: MIT
// The console's framework apart from its window: the INI file, the code
// page, the conversions of numbers, file versions and comment blocks.
#include "consoletestsupport.h"
#include "support/text_codec.h"

#include "commands/commandcatalogue.h"
#include "framework/basecommand.h"
#include "framework/commandcontainer.h"
#include "framework/consoleerror.h"
#include "framework/cp1251.h"
#include "framework/fileversion.h"
#include "framework/inifile.h"
#include "pages/conversions.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>

using namespace consoletest;

// Each private slot is one QtTest case. A slot ending in _data only declares columns and rows, and
// QFETCH in the slot of the same name reads them, so that slot runs once per row.
class FrameworkTest : public QObject {
    Q_OBJECT

private slots:
    // decimals and decimalTexts change the process-wide default locale with QLocale::setDefault.
    // Resetting it to C after each test keeps a Russian comma separator from leaking into the rows
    // or tests that follow.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void iniMissingKeysReadAsDefault();
    void iniNamesMatchWithoutCase();
    void iniReadingTrimsBlanksAndOnePairOfQuotes_data();
    void iniReadingTrimsBlanksAndOnePairOfQuotes();
    void iniReadingStopsAt2047Characters();
    void iniWritingKeepsTheRestOfTheFile();
    void iniWritesOnlyWhatIsAsked();
    void iniWriteReplacesTheFileWhole();
    void iniUnwritableFileIsAnErrorAndLeavesItAlone();

    void cp1251AgreesWithTheCLibrary();
    void cp1251Encoding_data();
    void cp1251Encoding();

    void integers_data();
    void integers();
    void decimals_data();
    void decimals();
    void decimalTexts_data();
    void decimalTexts();

    void fileVersions_data();
    void fileVersions();

    void commentBlocks_data();
    void commentBlocks();
    void containerLooksCommandsUpByExactName();
};

void FrameworkTest::iniMissingKeysReadAsDefault() {
    ProgramFolder folder({.library = false});
    IniFile ini(folder.iniPath());
    QCOMPARE(ini.readString("ZELM_connect", "portNum", "0"), QString("0"));
    folder.writeIni("[ZELM_connect]\nportNum=3\n");
    // An existing section without the key, and an existing key name under a section that is
    // absent, both fall back to the default.
    QCOMPARE(ini.readString("ZELM_connect", "other", "0"), QString("0"));
    QCOMPARE(ini.readString("ZELM_login", "portNum", "0"), QString("0"));
    QCOMPARE(ini.readString("ZELM_connect", "portNum", "0"), QString("3"));
}

// Section and key names compare without regard to case. After the second write, the section header
// keeps the spelling it was first written with, while the key line takes the spelling of the
// latest write.
void FrameworkTest::iniNamesMatchWithoutCase() {
    ProgramFolder folder({.library = false});
    IniFile ini(folder.iniPath());
    ini.writeString("ZELM_inputChequeBody", "waresartic", "A-1");
    QCOMPARE(ini.readString("zelm_INPUTchequebody", "waresArtic", "0"), QString("A-1"));
    // A write under another spelling replaces the key rather than adding one.
    ini.writeString("ZELM_INPUTCHEQUEBODY", "WaresArtic", "B-2");
    QCOMPARE(folder.iniText(), QString("[ZELM_inputChequeBody]\nWaresArtic=B-2\n"));
}

// Each row is one line placed under section [s]. The value is trimmed of blanks and tabs, then one
// pair of matching surrounding quotes is removed, keeping the blanks inside them. Quotes that
// differ, or a lone quote, are kept as text. Only the first '=' splits key from value, so
// "key=a=b" reads as "a=b".
void FrameworkTest::iniReadingTrimsBlanksAndOnePairOfQuotes_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("value");
    QTest::newRow("blanks around") << "  key =  some text \t"
                                   << "some text";
    QTest::newRow("double quotes") << "key=\" quoted \""
                                   << " quoted ";
    QTest::newRow("single quotes") << "key='x'"
                                   << "x";
    QTest::newRow("one pair only") << "key=\"'inner'\""
                                   << "'inner'";
    QTest::newRow("quotes that differ") << "key=\"x'"
                                        << "\"x'";
    QTest::newRow("empty quotes") << "key=\"\""
                                  << "";
    QTest::newRow("a lone quote") << "key=\""
                                  << "\"";
    QTest::newRow("equals in the value") << "key=a=b"
                                         << "a=b";
    QTest::newRow("Cyrillic") << "key=Отдел 1"
                              << "Отдел 1";
}

void FrameworkTest::iniReadingTrimsBlanksAndOnePairOfQuotes() {
    QFETCH(QString, line);
    QFETCH(QString, value);
    ProgramFolder folder({.library = false});
    folder.writeIni("[s]\r\n" + line + "\r\n");
    QCOMPARE(IniFile(folder.iniPath()).readString("S", "KEY", "0"), value);
}

// A 3000-character value is cut to its first 2047 characters on reading.
void FrameworkTest::iniReadingStopsAt2047Characters() {
    ProgramFolder folder({.library = false});
    folder.writeIni("[s]\nkey=" + QString(3000, 'x') + "\n");
    QCOMPARE(IniFile(folder.iniPath()).readString("s", "key", "0"), QString(2047, 'x'));
}

// A new key is placed after the last key line of its own section, before the blank line that
// follows it. A replaced key keeps its place. Comment lines and lines without '=' are kept. A
// section not yet in the file is appended at the end, as [ZELM_login] is here.
void FrameworkTest::iniWritingKeepsTheRestOfTheFile() {
    ProgramFolder folder({.library = false});
    folder.writeIni("; kept by hand\n"
                    "[ZELM_connect]\n"
                    "portNum=3\n"
                    "\n"
                    "[ZELM_printText]\n"
                    "text=old\n"
                    "odd line\n");
    IniFile ini(folder.iniPath());
    ini.writeString("ZELM_connect", "extra", "1");
    ini.writeString("ZELM_printText", "text", "new");
    ini.writeString("ZELM_login", "name", "Иванов");
    QCOMPARE(folder.iniText(), QString("; kept by hand\n"
                                       "[ZELM_connect]\n"
                                       "portNum=3\n"
                                       "extra=1\n"
                                       "\n"
                                       "[ZELM_printText]\n"
                                       "text=new\n"
                                       "odd line\n"
                                       "[ZELM_login]\n"
                                       "name=Иванов\n"));
}

// Values are written exactly as given, blanks included, and an empty value becomes "m=". The
// second key of [A] goes into [A] ahead of the later [B], not at the end of the file.
void FrameworkTest::iniWritesOnlyWhatIsAsked() {
    ProgramFolder folder({.library = false});
    IniFile ini(folder.iniPath());
    ini.writeString("A", "k", " spaced ");
    ini.writeString("B", "x", "1");
    ini.writeString("A", "m", "");
    QCOMPARE(folder.iniText(), QString("[A]\nk= spaced \nm=\n[B]\nx=1\n"));
    // Blanks a value was written with are gone on reading, as always in
    // such files.
    QCOMPARE(ini.readString("A", "k", "0"), QString("spaced"));
    // Only the INI file and the header the folder was made with remain, so no temporary or lock
    // file is left beside them.
    QCOMPARE(QDir(folder.path(".")).entryList(QDir::Files | QDir::Hidden), QStringList({"ZELMEGH.H", "ZELMTest.INI"}));
}

void FrameworkTest::iniWriteReplacesTheFileWhole() {
    // Written beside and renamed over: a reader (or a crash) never meets a
    // half-written file, so the file after a write is a new one.
    ProgramFolder folder({.library = false});
    IniFile ini(folder.iniPath());
    ini.writeString("A", "k", "1");
    // Comparing inode numbers shows that the path names a different file after the second write,
    // rather than the same file rewritten in place.
    struct stat before {};
    QCOMPARE(stat(QFile::encodeName(folder.iniPath()).constData(), &before), 0);
    ini.writeString("A", "k", "2");
    struct stat after {};
    QCOMPARE(stat(QFile::encodeName(folder.iniPath()).constData(), &after), 0);
    QVERIFY(before.st_ino != after.st_ino);
    QCOMPARE(folder.iniText(), QString("[A]\nk=2\n"));
}

// A directory at the INI path makes the write fail. This is reported as a ConsoleError carrying
// the path, and neither the directory nor the folder's file list changes.
void FrameworkTest::iniUnwritableFileIsAnErrorAndLeavesItAlone() {
    ProgramFolder folder({.library = false});
    // A folder where the file should be cannot be replaced, whoever runs
    // the test (root writes over read-only files).
    QVERIFY(QDir().mkdir(folder.iniPath()));
    IniFile ini(folder.iniPath());
    try {
        ini.writeString("A", "k", "1");
        QFAIL("the write went through");
    } catch (const ConsoleError &error) {
        QCOMPARE(error.message(), "Unable to write to " + folder.iniPath());
    }
    QVERIFY(QFileInfo(folder.iniPath()).isDir());
    QCOMPARE(QDir(folder.path(".")).entryList(QDir::Files | QDir::Hidden), QStringList({"ZELMEGH.H"}));
}

// For every byte from 0x01 to 0xFF, decoding must match the separate test-support converter
// zelmtest::fromCp1251, and encoding that result must give back the same single byte. Byte 0 is
// not part of the loop.
void FrameworkTest::cp1251AgreesWithTheCLibrary() {
    for (int byte = 0x01; byte <= 0xFF; ++byte) {
        if (byte == 0x98) continue; // the one byte Windows-1251 leaves undefined
        const std::string one(1, char(byte));
        const QString expected = QString::fromStdString(zelmtest::fromCp1251(one));
        QCOMPARE(Cp1251::decode(QByteArray(one.c_str(), 1)), expected);
        QCOMPARE(Cp1251::encode(expected), QByteArray(one.c_str(), 1));
    }
}

// A character with no byte in the code page becomes '?'. The emoji is two UTF-16 units yet yields
// a single '?', so encoding counts code points, not units.
void FrameworkTest::cp1251Encoding_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Latin") << "Text 1" << QByteArray("Text 1");
    QTest::newRow("Cyrillic") << "Отдел" << QByteArray("\xCE\xF2\xE4\xE5\xEB");
    QTest::newRow("Ё, ё and №") << "Ёё№" << QByteArray("\xA8\xB8\xB9");
    QTest::newRow("no such byte") << "a→b" << QByteArray("a?b");
    QTest::newRow("beyond 16 bits is one character") << "x😀y" << QByteArray("x?y");
    QTest::newRow("Latin letter with accent") << "é" << QByteArray("?");
}

void FrameworkTest::cp1251Encoding() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Cp1251::encode(text), bytes);
}

// lenientInteger gives the value, or 0 for any invalid text. strictInteger throws instead.
// Surrounding blanks and a leading '+' are accepted. The range is that of a 32-bit int, so
// "2147483648" is rejected, as are fractions and hexadecimal.
void FrameworkTest::integers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "12" << true << 12;
    QTest::newRow("negative") << "-5" << true << -5;
    QTest::newRow("plus sign") << "+3" << true << 3;
    QTest::newRow("blanks around") << " 7 " << true << 7;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    // 2147483648 does not fit in int, so the literal is written as long long and cast, yielding
    // the int minimum.
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
    QTest::newRow("too large") << "2147483648" << false << 0;
    QTest::newRow("letters after") << "12a" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("fraction") << "1.5" << false << 0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0;
}

void FrameworkTest::integers() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    // For invalid rows the expected value is 0, which is exactly what the lenient form must
    // return.
    QCOMPARE(conversions::lenientInteger(text), value);
    // Whichever path is taken must agree with the row: a returned value requires valid, and a
    // throw requires !valid plus the exact message quoting the text.
    try {
        QCOMPARE(conversions::strictInteger(text), value);
        QVERIFY(valid);
    } catch (const ConsoleError &error) {
        QVERIFY(!valid);
        QCOMPARE(error.message(), "'" + text + "' is not a valid integer value");
    }
}

// decimalNumber follows the default locale's decimal separator. Under C, "12,5" is rejected; under
// ru_RU, "12,5" is accepted and "12.5" rejected. Group separators, a second point, empty text, nan
// and inf are all errors.
void FrameworkTest::decimals_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("point") << "C"
                           << "12.5" << true << 12.5;
    QTest::newRow("integer") << "C"
                             << "40" << true << 40.0;
    QTest::newRow("exponent") << "C"
                              << "1e3" << true << 1000.0;
    QTest::newRow("negative") << "C"
                              << "-0.25" << true << -0.25;
    QTest::newRow("blanks around") << "C"
                                   << " 3.5 " << true << 3.5;
    QTest::newRow("comma where a point is due") << "C"
                                                << "12,5" << false << 0.0;
    QTest::newRow("comma in a Russian locale") << "ru_RU"
                                               << "12,5" << true << 12.5;
    QTest::newRow("point in a Russian locale") << "ru_RU"
                                               << "12.5" << false << 0.0;
    QTest::newRow("grouped thousands") << "C"
                                       << "1,000.5" << false << 0.0;
    QTest::newRow("two points") << "C"
                                << "1.5.0" << false << 0.0;
    QTest::newRow("empty") << "C"
                           << "" << false << 0.0;
    QTest::newRow("not a number") << "C"
                                  << "nan" << false << 0.0;
    QTest::newRow("infinite") << "C"
                              << "inf" << false << 0.0;
}

void FrameworkTest::decimals() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    // Set per row; cleanup restores C afterwards.
    QLocale::setDefault(QLocale(locale));
    try {
        QCOMPARE(conversions::decimalNumber(text), value);
        QVERIFY(valid);
    } catch (const ConsoleError &error) {
        QVERIFY(!valid);
        QCOMPARE(error.message(), "'" + text + "' is not a valid floating point value");
    }
}

// The rows pin the format: 0.1 + 0.2 prints as 0.3 and 2/3 prints as 0.666666666666667, i.e.
// fifteen significant digits with trailing zeros dropped. A whole number has no point, 1e20
// switches to exponent form, and ru_RU uses a comma with no thousands grouping.
void FrameworkTest::decimalTexts_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("shortest form") << "C" << 0.1 + 0.2 << "0.3";
    QTest::newRow("money") << "C" << 12345678.9 << "12345678.9";
    QTest::newRow("whole") << "C" << 250.0 << "250";
    QTest::newRow("fifteen digits") << "C" << 2.0 / 3.0 << "0.666666666666667";
    QTest::newRow("large") << "C" << 1e20 << "1e+20";
    QTest::newRow("Russian separator, no grouping") << "ru_RU" << 1234567.25 << "1234567,25";
}

void FrameworkTest::decimalTexts() {
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(conversions::decimalText(value), text);
}

void FrameworkTest::fileVersions_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("version");
    QTest::newRow("the program") << ZELMTEST_PROGRAM_PATH << "2.20.0.0";
    QTest::newRow("the library") << ZELM_LIBRARY_PATH << "5.10.0.0";
    QTest::newRow("a program without a version") << QCoreApplication::applicationFilePath() << "Нет";
    QTest::newRow("a text file") << ZELM_HEADER_PATH << "Нет";
    QTest::newRow("no such file") << "/nonexistent/ZELM.DLL"
                                  << "Нет";
    QTest::newRow("no path") << ""
                             << "Нет";
    QTest::newRow("the library's name alone") << "Не загружена"
                                              << "Нет";
}

void FrameworkTest::fileVersions() {
    QFETCH(QString, path);
    QFETCH(QString, version);
    QCOMPARE(fileVersionText(path), version);
}

void FrameworkTest::commentBlocks_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("block");
    // The first // line naming the function opens its block, even when it
    // names a longer function.
    QTest::newRow("longer name first") << "ZELM_printText"
                                       << QStringList({" ZELM_printTextBuffer: raw bytes", "   count - 0 to 250"});
    // Leading tabs and blanks before "//" are skipped, a line without slashes is still taken into
    // the block, and a bare "//" becomes an empty entry. The block ends at the "// ------------"
    // line.
    QTest::newRow("own block") << "ZELM_isAlive"
                               << QStringList(
                                      {" ZELM_isAlive: the poll", "   indented", "il line without slashes", "x", ""});
    QTest::newRow("start line holding the hyphens") << "ZELM_connect" << QStringList();
    QTest::newRow("no block at all") << "ZELM_disconnect" << QStringList();
    QTest::newRow("block running to the end") << "ZELM_getCash" << QStringList({" ZELM_getCash", " cash"});
}

void FrameworkTest::commentBlocks() {
    QFETCH(QString, function);
    QFETCH(QStringList, block);
    ProgramFolder folder({.library = false});
    folder.writeHeader("/* ZELM_printText and ZELM_isAlive named outside any // line */\n"
                       "//\n"
                       "// ZELM_printTextBuffer: raw bytes\r\n"
                       "//   count - 0 to 250\n"
                       "//------------------------------------------------------------------------\n"
                       "\t// ZELM_isAlive: the poll\n"
                       "   //   indented\n"
                       " tail line without slashes\n"
                       "x\n"
                       "//\n"
                       "// ------------ also ends a block\n"
                       "//x ZELM_connect ------------\n"
                       "// ZELM_getCash\n"
                       "// cash\n");
    // No message may appear while the container is built from the catalogue, whatever the header
    // holds.
    QWidget form;
    MessageCatcher messages;
    CommandContainer container(&form, catalogueCommands());
    QVERIFY(messages.messages().isEmpty());
    BaseCommand *command = container.findCommand(function);
    QVERIFY(command);
    // The list starts non-empty, and the expected results never contain "left over". fillComments
    // therefore replaces the list's contents rather than appending to them, including when it
    // finds no block.
    QStringList lines = {"left over"};
    command->fillComments(lines);
    QCOMPARE(lines, block);
}

// The container holds one command per page, in page order, and each command's owner is the
// container itself. commandAt returns null for -1 and for count(). findCommand matches case
// exactly and returns null for a name it lacks; ZELM_getErrorString sits at index 3.
void FrameworkTest::containerLooksCommandsUpByExactName() {
    ProgramFolder folder({.library = false});
    QWidget form;
    MessageCatcher messages;
    CommandContainer container(&form, catalogueCommands());
    QCOMPARE(container.count(), pageCount());
    QStringList names;
    for (int i = 0; i < container.count(); ++i) {
        names << container.commandAt(i)->functionName();
        QCOMPARE(container.commandAt(i)->owner(), &container);
    }
    QCOMPARE(names, kFunctionsInPageOrder);
    QVERIFY(!container.commandAt(-1));
    QVERIFY(!container.commandAt(pageCount()));
    QCOMPARE(container.findCommand("ZELM_getErrorString"), container.commandAt(3));
    QVERIFY(!container.findCommand("zelm_getErrorString"));
    QVERIFY(!container.findCommand("ZELM_doCommand"));
    // The folder was made with .library = false, so no library is loaded and libraryName reports
    // its placeholder text.
    QCOMPARE(container.libraryName(), QString("Не загружена"));
}

// QTEST_MAIN supplies main, which creates the application object and runs every slot of
// FrameworkTest. The moc file included after it is required because this Q_OBJECT class is
// declared in the .cpp file itself.
QTEST_MAIN(FrameworkTest)
#include "tst_framework.moc"
