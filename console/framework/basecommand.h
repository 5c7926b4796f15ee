/* SPDX-License-Identifier: MIT */
// One driver function as the console offers it: its name and description,
// its saved values in the INI file and, once bound, the function itself.
// Where its arguments come from and its outputs go is its subclass's.
#pragma once

#include "inifile.h"

#include <ZELMEGH.H>

#include <QString>
#include <QStringList>

class CommandContainer;

class BaseCommand {
public:
    BaseCommand(const QString &description, const QString &functionName);
    virtual ~BaseCommand();
    BaseCommand(const BaseCommand &) = delete;
    BaseCommand &operator=(const BaseCommand &) = delete;

    const QString &description() const { return m_description; }
    const QString &functionName() const { return m_functionName; }
    CommandContainer *owner() const { return m_owner; }
    void setOwner(CommandContainer *owner) { m_owner = owner; }
    void *proc() const { return m_proc; }

    // Looks the function up in the owner's library; does nothing when the
    // library is not loaded.
    void bindFunction();
    bool isBound() const { return m_proc != nullptr; }

    // Saves the page, then runs the call: the values are on disk before the
    // driver sees them, whatever it then makes of them. Throws ConsoleError
    // when the INI file cannot be written or a field is not a number.
    quint8 makeCommand();

    void writeParam(const QString &key, const QString &value);
    QString readParam(const QString &key) const;

    // The function's comment block from the driver's header file.
    void fillComments(QStringList &lines) const;

    // The command's saved values to the INI file, and back at start-up;
    // a command that keeps nothing keeps these empty.
    virtual void saveParams() {}
    virtual void loadParams() {}

protected:
    // Reads the page, calls the driver, shows the outputs; returns the
    // driver's status unchanged.
    virtual quint8 internalCommand() = 0;

    // The whole section in one write, so that a failure leaves the file as
    // it was.
    void writeParams(const IniFile::Values &values);

    // Calls the bound function through a pointer of its own signature,
    // e.g. call<decltype(ZELM_connect)>(port).
    template <typename Function, typename... Args>
    StatusCode call(Args... args) const {
        return reinterpret_cast<Function *>(m_proc)(args...);
    }

private:
    QString m_description;
    QString m_functionName;
    CommandContainer *m_owner = nullptr;
    IniFile m_iniFile;
    void *m_proc = nullptr;
};
