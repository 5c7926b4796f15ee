// SPDX-License-Identifier: MIT
#include "consolemessage.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {
// The hook lives in a function-local static, so it exists from the first call on, before or after
// any setHook.
ConsoleMessage::Hook &hook() {
    static ConsoleMessage::Hook instance;
    return instance;
}
} // namespace

// A set hook takes the text and no box opens, so nothing waits for a click.
void ConsoleMessage::show(QWidget *parent, const QString &text) {
    if (hook()) {
        hook()(text);
        return;
    }
    QMessageBox::critical(parent, QCoreApplication::applicationName(), text);
}

void ConsoleMessage::setHook(Hook newHook) { hook() = std::move(newHook); }
