// SPDX-License-Identifier: MIT
// The README's picture of the console: the window as an operator sees it
// after connecting to port 1 and reading the registration data, saved as a
// PNG. scripts/screenshot.sh runs it from the program's folder, under a
// virtual display, with port 1 pointing at an emulated register, and again
// maximised on the offscreen platform's screens of given sizes.
//
// The window starts in a folder of its own, beside links to the program,
// the library and the header, so that its INI file is a fresh one and the
// operator's own is left alone.
#include "framework/consolepaths.h"
#include "window/pageset.h"
#include "window/tmainform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kConnect = 0;
constexpr int kGetRegData = 26;

bool run(TMainForm &form, int page) {
    form.pageControl()->setCurrentIndex(page);
    form.findChild<QPushButton *>("btnStart")->click();
    const QString code = form.findChild<QLineEdit *>("edtResCode")->text();
    if (code == QLatin1String("0")) return true;
    std::fprintf(stderr, "zelmtest-snapshot: page %d gave status %s: %s\n", page, qPrintable(code),
                 qPrintable(form.findChild<QLineEdit *>("edtResText")->text()));
    return false;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    const bool maximized = argc == 3 && QLatin1String(argv[2]) == QLatin1String("--maximized");
    if (argc != 2 && !maximized) {
        std::fprintf(stderr, "usage: zelmtest-snapshot FILE.png [--maximized]  (from the folder of ZELMTest)\n");
        return 2;
    }
    const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));

    QTemporaryDir folder;
    const QDir here = QDir::current();
    for (const char *name : {"ZELMTest", ConsolePaths::libraryFile, "ZELMEGH.H"})
        if (!QFile::link(here.absoluteFilePath(name), folder.filePath(name))) {
            std::fprintf(stderr, "zelmtest-snapshot: no %s in %s\n", name, qPrintable(here.path()));
            return 1;
        }
    ConsolePaths::setProgramFile(folder.filePath("ZELMTest"));
    QDir::setCurrent(folder.path());

    TMainForm form;
    // Maximised, the window as it opens on the platform's screen.
    if (maximized) {
        form.showMaximized();
    } else {
        form.resize(1100, 780);
        form.show();
    }
    if (!QTest::qWaitForWindowExposed(&form)) return 1;

    form.findChild<QSpinBox *>("portNum")->setValue(1);
    if (!run(form, kConnect) || !run(form, kGetRegData)) return 1;
    // Let the window settle (tab rows, tooltips of the page) before the grab.
    QTest::qWait(200);
    if (!form.grab().save(output)) {
        std::fprintf(stderr, "zelmtest-snapshot: cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%s\n", qPrintable(output));
    return 0;
}
