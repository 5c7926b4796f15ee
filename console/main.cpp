// SPDX-License-Identifier: MIT
// ZELMTest: runs the driver's functions by hand, one page per function.
#include "window/tmainform.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZELMTest"));
    TMainForm MainForm;
    MainForm.showMaximized();
    return QApplication::exec();
}
