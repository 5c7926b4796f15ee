/* SPDX-License-Identifier: MIT */
// What the console's tests share: a program folder of their own (with or
// without the library and the header file), a register on a
// pseudo-terminal, and the message boxes caught instead of shown.
#pragma once

#include "commands/commandcatalogue.h"
#include "framework/consolemessage.h"
#include "framework/consolepaths.h"
#include "pty_server.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace consoletest {

// The port number the tests connect to; ZELM_COM7 points it at the
// emulated register.
inline constexpr int kPort = 7;

// The folder the console takes for its own: the INI file goes there, the
// library is looked for there, and it is the current folder, where the
// header file is read.
class ProgramFolder {
public:
    struct Contents {
        bool library = true;
        bool header = true;
        // The built program itself, so that the caption has its version.
        bool program = false;
    };

    explicit ProgramFolder(Contents contents) {
        if (contents.library) QFile::link(ZELM_LIBRARY_PATH, path(ConsolePaths::libraryFile));
        if (contents.header) QFile::copy(ZELM_HEADER_PATH, path("ZELMEGH.H"));
        if (contents.program) QFile::link(ZELMTEST_PROGRAM_PATH, path("ZELMTest"));
        ConsolePaths::setProgramFile(path("ZELMTest"));
        m_previousCurrent = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    ProgramFolder() : ProgramFolder(Contents{}) {}
    ~ProgramFolder() {
        QDir::setCurrent(m_previousCurrent);
        ConsolePaths::setProgramFile(QString());
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString iniPath() const { return path("ZELMTest.INI"); }

    QString iniText() const {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void writeIni(const QString &text) const {
        QFile file(iniPath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.toUtf8());
    }
    void writeHeader(const QString &text) const {
        QFile file(path("ZELMEGH.H"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.toUtf8());
    }

private:
    QTemporaryDir m_dir;
    QString m_previousCurrent;
};

// A register on a fresh pseudo-terminal, reached through port kPort.
struct EmulatedRegister {
    emu::Emulator emulator;
    emu::PtyServer server{emulator};
    EmulatedRegister() {
        qputenv(("ZELM_COM" + QByteArray::number(kPort)).constData(), QByteArray::fromStdString(server.slavePath()));
    }
};

// The console's message boxes, taken as texts while it lives.
class MessageCatcher {
public:
    MessageCatcher() {
        ConsoleMessage::setHook([this](const QString &text) { m_messages << text; });
    }
    ~MessageCatcher() { ConsoleMessage::setHook({}); }
    MessageCatcher(const MessageCatcher &) = delete;
    MessageCatcher &operator=(const MessageCatcher &) = delete;

    const QStringList &messages() const { return m_messages; }
    void clear() { m_messages.clear(); }

private:
    QStringList m_messages;
};

// The number of the window's pages, one for each command of the catalogue.
inline int pageCount() { return int(commandCatalogue().size()); }

// The 48 functions in the order of the window's pages.
inline const QStringList kFunctionsInPageOrder = {
    "ZELM_connect",
    "ZELM_disconnect",
    "ZELM_setAvtPassword",
    "ZELM_getErrorString",
    "ZELM_getAPIVersion",
    "ZELM_getROMVersion",
    "ZELM_printText",
    "ZELM_printTextBuffer",
    "ZELM_changeAdmPassword",
    "ZELM_login",
    "ZELM_blanking",
    "ZELM_printChequeHeader",
    "ZELM_inputChequeBody",
    "ZELM_repeatWare",
    "ZELM_closeCheque",
    "ZELM_cancellation",
    "ZELM_actirovanie",
    "ZELM_cutCheque",
    "ZELM_getCash",
    "ZELM_isFisk",
    "ZELM_isSmenaOpen",
    "ZELM_getSerialNo",
    "ZELM_testFR",
    "ZELM_isAlive",
    "ZELM_getPrnStatus",
    "ZELM_getLastINN",
    "ZELM_getRegData",
    "ZELM_getDateTime",
    "ZELM_setDateTime",
    "ZELM_setOperation",
    "ZELM_getOperation",
    "ZELM_setTax",
    "ZELM_getTax",
    "ZELM_getResult",
    "ZELM_setFactoryName",
    "ZELM_getFactoryName",
    "ZELM_getNumSmen",
    "ZELM_getStartSmenaDate",
    "ZELM_getDocStatus",
    "ZELM_changeKass",
    "ZELM_eRepNumSmen",
    "ZELM_eRepDateSmen",
    "ZELM_eRepResultSmen",
    "ZELM_eRepResultAct",
    "ZELM_eRepDocKPK",
    "ZELM_eRepTape",
    "ZELM_requestLastAnswer",
    "ZELM_printBarCode",
};

} // namespace consoletest
