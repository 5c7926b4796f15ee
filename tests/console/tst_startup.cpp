// SPDX-License-Identifier: MIT
// Start-up without the driver library, without the header file, and with
// a library that lacks most functions. This process never loads the real
// library: once loaded it stays (it cannot be unloaded), and the loader
// would then find it by name where the console must find nothing.
#include "consoletestsupport.h"

#include "framework/basecommand.h"
#include "framework/commandcontainer.h"
#include "window/pageset.h"
#include "window/tmainform.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <dlfcn.h>

using namespace consoletest;

namespace {

// The tests use the result without a null check, so every form they build must carry a QMenu child
// named itmCommand.
QMenu *commandMenu(const TMainForm &form) { return form.findChild<QMenu *>("itmCommand"); }
// The named child must be a QLineEdit on the form: the findChild result is dereferenced directly.
QString text(const TMainForm &form, const char *name) { return form.findChild<QLineEdit *>(name)->text(); }

} // namespace

// Each case builds its own ProgramFolder, message catcher and form, so no state passes from one
// case to the next; initTestCase runs first and stops the run if the library is already in the
// process.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutTheLibrary();
    void withoutTheLibraryOrTheHeader();
    void withALibraryThatLacksFunctions();
};

void StartupTest::initTestCase() {
    // RTLD_NOLOAD makes dlopen return a handle only for a library already in the process and never
    // load it, so this check cannot bring the library in itself.
    QVERIFY2(!dlopen(ConsolePaths::libraryFile, RTLD_NOW | RTLD_NOLOAD),
             "the driver library is loaded already: the tests below would find it");
}

// The folder holds the header but no library. The form still makes one command per page from the
// header, but binds none, hides every page and leaves no current page, which is index -1.
void StartupTest::withoutTheLibrary() {
    ProgramFolder folder({.library = false});
    MessageCatcher messages;
    TMainForm form;

    QCOMPARE(messages.messages(), QStringList());
    QCOMPARE(text(form, "edtLib"), QString("Не загружена"));
    QCOMPARE(text(form, "edtVer"), QString("Нет"));
    QVERIFY(commandMenu(form)->actions().isEmpty());
    QCOMPARE(form.commandContainer()->count(), pageCount());
    for (int i = 0; i < pageCount(); ++i) {
        QVERIFY(!form.commandContainer()->commandAt(i)->isBound());
        QVERIFY(!form.pageControl()->isPageVisible(i));
    }
    QCOMPARE(form.pageControl()->currentIndex(), -1);

    // With nothing bound, Start leaves the code field empty and puts some text other than the busy
    // note into the result text. It raises no message and writes no ini file in the folder.
    form.btnStartClick();
    QCOMPARE(text(form, "edtResCode"), QString());
    QVERIFY(!text(form, "edtResText").isEmpty());
    QVERIFY(text(form, "edtResText") != "Подождите! Работаю...");
    QCOMPARE(messages.messages(), QStringList());
    QVERIFY(!QFile::exists(folder.iniPath()));
}

void StartupTest::withoutTheLibraryOrTheHeader() {
    ProgramFolder folder({.library = false, .header = false});
    MessageCatcher messages;
    TMainForm form;

    // The missing header is reported once, and the container stays empty: none of the pages has a
    // command.
    QCOMPARE(messages.messages(), QStringList({"Cannot open file ZELMEGH.H"}));
    QCOMPARE(form.commandContainer()->count(), 0);
    QCOMPARE(text(form, "edtLib"), QString("Не загружена"));
    QVERIFY(commandMenu(form)->actions().isEmpty());
    // Nothing was bound, so nothing was hidden: the pages keep their own
    // names for captions.
    QCOMPARE(form.pageControl()->tab(0)->text(), QString("tsConnect"));
    QCOMPARE(form.pageControl()->tab(47)->text(), QString("tsPrintBarCode"));
    // Pages are hidden only when binding runs, so here every page stays visible, and the first
    // page becomes current.
    for (int i = 0; i < pageCount(); ++i) QVERIFY(form.pageControl()->isPageVisible(i));
    QCOMPARE(form.pageControl()->currentIndex(), TMainForm::kFirstPage);
    QCOMPARE(form.findChild<QPlainTextEdit *>("edtComments")->toPlainText(), QString());
    QCOMPARE(form.findChild<QPushButton *>("btnStart")->toolTip(), QString());

    // Clearing here means the Start press below is judged on its own messages alone.
    messages.clear();
    form.btnStartClick();
    QCOMPARE(text(form, "edtResCode"), QString());
    QCOMPARE(messages.messages(), QStringList());
}

void StartupTest::withALibraryThatLacksFunctions() {
    ProgramFolder folder({.library = false});
    // On Unix QFile::link makes a symbolic link, so the partial library is found under the driver
    // library's own file name.
    QVERIFY(QFile::link(ZELM_PARTIAL_LIBRARY_PATH, folder.path(ConsolePaths::libraryFile)));
    MessageCatcher messages;
    TMainForm form;

    QCOMPARE(messages.messages(), QStringList());
    QCOMPARE(text(form, "edtLib"), QString("ZELM.DLL"));
    QCOMPARE(text(form, "edtVer"), QString("Нет")); // a library without a version note
    const QList<QAction *> items = commandMenu(form)->actions();
    // The menu has items only for the two functions the partial library exports. Each item reads
    // as a description followed by the function name in parentheses.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0]->text(), QString("Возвратить строку с описанием ошибки по коду(ZELM_getErrorString)"));
    QCOMPARE(items[1]->text(), QString("Получить состояние ФР(ZELM_isAlive)"));
    // Only pages 3 and 23 are bound, so they are the only ones shown; page 23's caption becomes
    // isAlive, the ZELM_isAlive name without its prefix.
    for (int i = 0; i < pageCount(); ++i) QCOMPARE(form.pageControl()->isPageVisible(i), i == 3 || i == 23);
    QCOMPARE(form.pageControl()->tab(23)->text(), QString("isAlive"));
    // The receipt header's page would come first; it is hidden, and so is
    // the first page.
    QCOMPARE(form.pageControl()->currentIndex(), 3);
    // The Start tooltip names the command of the current page, here page 3.
    QCOMPARE(form.findChild<QPushButton *>("btnStart")->toolTip(),
             QString("Запустить: Возвратить строку с описанием ошибки по коду"));

    // Triggering a menu item brings its page to the front, so Start then runs ZELM_isAlive from
    // the partial library. Its three output fields and the result fields show what that library
    // returns.
    items[1]->trigger();
    QCOMPARE(form.pageControl()->currentIndex(), 23);
    form.btnStartClick();
    QCOMPARE(text(form, "edtIAcmd"), QString("1"));
    QCOMPARE(text(form, "edtIAprn"), QString("2"));
    QCOMPARE(text(form, "edtIAflags"), QString("3"));
    QCOMPARE(text(form, "edtResCode"), QString("0"));
    QCOMPARE(text(form, "edtResText"), QString("Код 0"));
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
