/* SPDX-License-Identifier: MIT */
// A failure of the console itself (the INI file, a field that must be a
// number, the header file), as opposed to a driver status: it ends what
// the console was doing and is shown to the operator in a message box.
#pragma once

#include <QString>

#include <stdexcept>

class ConsoleError : public std::runtime_error {
public:
    explicit ConsoleError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString &message() const { return m_message; }

private:
    QString m_message;
};
