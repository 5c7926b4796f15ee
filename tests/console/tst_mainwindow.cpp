// SPDX-License-Identifier: MIT
// The window around the pages, with the driver library loaded: captions,
// menu, tabs, the page-shown handler and the About window.
#include "consoletestsupport.h"

#include "framework/basecommand.h"
#include "framework/commandcontainer.h"
#include "window/pageset.h"
#include "window/tfrmabout.h"
#include "window/tmainform.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace consoletest;

namespace {

// Tests the main window built over a prepared program folder with the driver library loaded. They
// cover the caption and version fields, the Command menu and the tabs made from the command table,
// and the comment block and Start tooltip that follow the page in front. They also cover the About
// and Exit menu items. Each test builds its ProgramFolder before the TMainForm, and any
// MessageCatcher before the form too, because the form reads the folder and raises its messages
// while it is being constructed. The four helpers fetch a named child control's text or its
// actions.
QString text(const TMainForm &form, const char *name) { return form.findChild<QLineEdit *>(name)->text(); }
QString comments(const TMainForm &form) { return form.findChild<QPlainTextEdit *>("edtComments")->toPlainText(); }
QString startToolTip(const TMainForm &form) { return form.findChild<QPushButton *>("btnStart")->toolTip(); }
QList<QAction *> commandItems(const TMainForm &form) { return form.findChild<QMenu *>("itmCommand")->actions(); }

} // namespace

// Qt Test runs the private slots in declaration order, and a slot ending in _data supplies the
// rows for the slot of the same name without that suffix.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startUpShowsTheLibraryAndTheVersions_data();
    void startUpShowsTheLibraryAndTheVersions();
    void menuAndTabsFollowTheCommandTable();
    void withoutTheHeaderNoCommandIsOffered();
    void eachPageShowsItsDescriptionAndCommentBlock();
    void aFunctionWithoutABlockHasAnEmptyDescription();
    void aMenuItemBringsItsPageToFront();
    void theAboutWindow();
    void exitClosesTheWindow();
};

// program true gives a caption with the program's version; false gives the caption with "Нет" in
// place of the version, while the library fields stay the same.
void MainWindowTest::startUpShowsTheLibraryAndTheVersions_data() {
    QTest::addColumn<bool>("program");
    QTest::addColumn<QString>("caption");
    QTest::newRow("the program") << true << "Проверка ФР ZELM. Версия 2.20.0.0";
    QTest::newRow("a program without a version") << false << "Проверка ФР ZELM. Версия Нет";
}

void MainWindowTest::startUpShowsTheLibraryAndTheVersions() {
    QFETCH(bool, program);
    QFETCH(QString, caption);
    ProgramFolder folder({.program = program});
    MessageCatcher messages;
    TMainForm form;
    // A normal start raises no message at all.
    QCOMPARE(messages.messages(), QStringList());
    QCOMPARE(form.windowTitle(), caption);
    QCOMPARE(text(form, "edtLib"), QString("ZELM.DLL"));
    QCOMPARE(text(form, "edtVer"), QString("5.10.0.0"));
    // The port label stays hidden until a connection is made.
    QVERIFY(form.findChild<QLabel *>("lblPort")->isHidden());
    // The form opens on kFirstPage, and that page's Start tooltip already carries its description.
    QCOMPARE(form.pageControl()->currentIndex(), TMainForm::kFirstPage);
    QCOMPARE(form.pageControl()->tab(TMainForm::kFirstPage)->text(), QString("printChequeHeader"));
    QCOMPARE(startToolTip(form), QString("Запустить: Вывод на печать заголовка чека."));
}

void MainWindowTest::menuAndTabsFollowTheCommandTable() {
    ProgramFolder folder;
    TMainForm form;
    const QList<QAction *> items = commandItems(form);
    // The menu has one item per page, and kFunctionsInPageOrder lists the same number of
    // functions.
    QCOMPARE(items.size(), pageCount());
    QCOMPARE(kFunctionsInPageOrder.size(), items.size());
    QCOMPARE(items.first()->text(), QString("Установить соединение регистратора с COM-портом.(ZELM_connect)"));
    QCOMPARE(items.last()->text(), QString("Печать бар-кода(ZELM_printBarCode)"));
    for (int i = 0; i < pageCount(); ++i) {
        const QString &name = kFunctionsInPageOrder[i];
        const BaseCommand *command = form.commandContainer()->commandAt(i);
        QCOMPARE(command->functionName(), name);
        QVERIFY(command->isBound());
        // The item text is the description followed by the function name in brackets, with no
        // space between them, as in the first and last items checked above.
        QCOMPARE(items[i]->text(), command->description() + "(" + name + ")");
        // The action's data holds the page index, which is how a menu item finds the page it
        // brings to front.
        QCOMPARE(items[i]->data().toInt(), i);
        // The tab text is the function name without its first five characters:
        // "ZELM_printChequeHeader" becomes "printChequeHeader", as the start-up test expects.
        QCOMPARE(form.pageControl()->tab(i)->text(), name.mid(5));
        QVERIFY(form.pageControl()->isPageVisible(i));
        QCOMPARE(form.pageControl()->page(i)->toolTip(), command->description());
        QCOMPARE(form.pageControl()->page(i)->property("tag").toInt(), i);
    }
    // Page 40 is checked by its own caption, on top of the loop's rule.
    QCOMPARE(form.pageControl()->tab(40)->text(), QString("eRepNumSmen"));
    // Two functions share a description, and so a tooltip.
    QCOMPARE(form.pageControl()->page(37)->toolTip(), form.pageControl()->page(27)->toolTip());
}

void MainWindowTest::withoutTheHeaderNoCommandIsOffered() {
    ProgramFolder folder({.header = false});
    MessageCatcher messages;
    TMainForm form;
    // A missing header raises one message. The library is still loaded, but the container holds no
    // command and the menu stays empty.
    QCOMPARE(messages.messages(), QStringList({"Cannot open file ZELMEGH.H"}));
    QCOMPARE(text(form, "edtLib"), QString("ZELM.DLL"));
    QCOMPARE(form.commandContainer()->count(), 0);
    QVERIFY(commandItems(form).isEmpty());
    // Every page stays visible, and tab 3 keeps a caption although no command names it.
    for (int i = 0; i < pageCount(); ++i) QVERIFY(form.pageControl()->isPageVisible(i));
    QCOMPARE(form.pageControl()->tab(3)->text(), QString("tsGetErrorString"));

    form.pageControl()->setCurrentIndex(3);
    QCOMPARE(comments(form), QString());
    QCOMPARE(startToolTip(form), QString());
    messages.clear();
    // Start on a page without a command leaves both result fields empty and raises no message.
    form.btnStartClick();
    QCOMPARE(text(form, "edtResCode"), QString());
    QCOMPARE(text(form, "errorString"), QString());
    QCOMPARE(messages.messages(), QStringList());
}

void MainWindowTest::eachPageShowsItsDescriptionAndCommentBlock() {
    ProgramFolder folder;
    TMainForm form;
    for (int i = 0; i < pageCount(); ++i) {
        const BaseCommand *command = form.commandContainer()->commandAt(i);
        form.pageControl()->setCurrentIndex(i);
        QCOMPARE(startToolTip(form), "Запустить: " + command->description());
        const QStringList lines = comments(form).split('\n');
        // The block of the function itself, not of one whose name holds its
        // name, and without the closing line of hyphens.
        QVERIFY2(lines.first().startsWith(" " + command->functionName() + ":"), qPrintable(lines.first()));
        // The block holds more than the line that names the function.
        QVERIFY(lines.size() > 1);
        QVERIFY(!comments(form).contains("------------"));
    }
    // The clock's page and the shift start's share a description, and so
    // the Start button's tooltip.
    form.pageControl()->setCurrentIndex(27);
    // Pages 27 and 37 are the pair whose descriptions are equal.
    const QString clockToolTip = startToolTip(form);
    form.pageControl()->setCurrentIndex(37);
    QCOMPARE(startToolTip(form), clockToolTip);
    QCOMPARE(clockToolTip, QString("Запустить: Получение текущей даты и времени."));
}

void MainWindowTest::aFunctionWithoutABlockHasAnEmptyDescription() {
    ProgramFolder folder;
    // The header is replaced by a single block, for ZELM_connect only. Its two comment slashes are
    // dropped, the leading space is kept and the hyphen line is cut off, as the comparison on page
    // 0 shows.
    folder.writeHeader("// ZELM_connect: opens the port.\n"
                       "//   portNum - 1 to 255\n"
                       "//------------------------------------------------------------------------\n");
    TMainForm form;
    form.pageControl()->setCurrentIndex(0);
    QCOMPARE(comments(form), QString(" ZELM_connect: opens the port.\n   portNum - 1 to 255"));
    // Page 1 has no block in this header, so its comments are empty, while its tooltip still
    // carries the description.
    form.pageControl()->setCurrentIndex(1);
    QCOMPARE(comments(form), QString());
    QCOMPARE(startToolTip(form), QString("Запустить: Освободить порт."));
}

void MainWindowTest::aMenuItemBringsItsPageToFront() {
    ProgramFolder folder;
    TMainForm form;
    // Menu item 5 carries data 5, so triggering it brings page 5 to front and updates both the
    // tooltip and the comments.
    commandItems(form)[5]->trigger();
    QCOMPARE(form.pageControl()->currentIndex(), 5);
    QCOMPARE(startToolTip(form), QString("Запустить: Получение версии прошивки."));
    QVERIFY(comments(form).startsWith(" ZELM_getROMVersion:"));
    // A tab does the same.
    form.pageControl()->tab(21)->click();
    QCOMPARE(form.pageControl()->currentIndex(), 21);
    QVERIFY(comments(form).startsWith(" ZELM_getSerialNo:"));
}

void MainWindowTest::theAboutWindow() {
    ProgramFolder folder;
    TMainForm form;
    // The window is shown and exposed first, so the About window has a visible parent to run
    // modally over.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Looked at while it runs modally, then closed with its own button.
    QString title, caption;
    QSize size, pictureSize;
    int imageHeight = 0;
    // The zero-delay timer fires inside the modal loop that trigger starts, so the lambda sees the
    // About window as the active modal widget. Anything else that is modal is closed so the run
    // can end, and the captured values then stay empty so the comparisons fail.
    QTimer::singleShot(0, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *about = qobject_cast<TfrmAbout *>(modal);
        if (!about) {
            if (modal) modal->close();
            return;
        }
        title = about->windowTitle();
        size = about->size();
        caption = about->findChild<QLabel *>("Label1")->text();
        const QLabel *image = about->findChild<QLabel *>("Image1");
        pictureSize = image->pixmap().size();
        imageHeight = image->height();
        // Clicking Button1 ends the modal run, and only then does trigger return to the test.
        about->findChild<QPushButton *>("Button1")->click();
    });
    form.findChild<QAction *>("itmAbout")->trigger();
    QCOMPARE(title, QString("О программе."));
    // The window is 318 by 230; the picture fills the full width at 318 by 173, and the label
    // holding it is 173 high.
    QCOMPARE(size, QSize(318, 230));
    QCOMPARE(caption, QString("Программа проверки ФР ZELM."));
    QCOMPARE(pictureSize, QSize(318, 173));
    QCOMPARE(imageHeight, 173);
    // Gone once closed.
    QVERIFY(form.findChildren<TfrmAbout *>().isEmpty());
}

void MainWindowTest::exitClosesTheWindow() {
    ProgramFolder folder;
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The Exit item hides the window.
    form.findChild<QAction *>("itmExit")->trigger();
    QVERIFY(!form.isVisible());
}

// QTEST_MAIN supplies main, creates the QApplication and runs every slot of MainWindowTest.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
