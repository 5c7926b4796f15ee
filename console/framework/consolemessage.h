/* SPDX-License-Identifier: MIT */
// Every message box of the console goes through here, so that a test can
// take the message instead of a modal box that would wait for a click.
#pragma once

#include <QString>

#include <functional>

class QWidget;

class ConsoleMessage {
public:
    using Hook = std::function<void(const QString &text)>;

    static void show(QWidget *parent, const QString &text);
    // An empty hook brings the message box back.
    static void setHook(Hook hook);
};
