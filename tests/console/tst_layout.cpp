// SPDX-License-Identifier: MIT
// The window as an operator meets it on a real screen: every page keeps its
// fields at their sizes at any width the window takes, nothing overlaps, the
// window fits the screen with its title bar in sight, long messages are read
// from their start, and the keyboard goes from input to input and on to
// Start.
//
// The suite also runs on screens of 1024 x 600 and 1920 x 1080 (see
// CMakeLists.txt); whatever the screen, the window must fit it.
#include "consoletestsupport.h"

#include "commands/commandcatalogue.h"
#include "framework/basecommand.h"
#include "framework/commandcontainer.h"
#include "framework/cp1251.h"
#include "pages/commandpage.h"
#include "window/pageset.h"
#include "window/tmainform.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace consoletest;

namespace {

constexpr int kGetErrorString = 3;
constexpr int kGetPrnStatus = 24;
constexpr int kRepDateSmen = 41;

// Widgets an operator reads or types into. A spin field's or a list's own
// line is part of it, not a control of its own.
bool isControl(const QWidget *widget) {
    return qobject_cast<const QLabel *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget) ||
           qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QPlainTextEdit *>(widget) ||
           qobject_cast<const QScrollArea *>(widget);
}

bool insideAnotherControl(const QWidget *widget, const QWidget *root) {
    for (const QWidget *up = widget->parentWidget(); up && up != root; up = up->parentWidget())
        if (isControl(up)) return true;
    return false;
}

// The visible controls under root, leaving out those under `except`.
QList<QWidget *> controlsIn(QWidget *root, const QWidget *except = nullptr) {
    QList<QWidget *> found;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(root) || !isControl(widget) || insideAnotherControl(widget, root)) continue;
        if (except && except->isAncestorOf(widget)) continue;
        found << widget;
    }
    return found;
}

QRect rectIn(const QWidget *widget, const QWidget *root) { return {widget->mapTo(root, QPoint(0, 0)), widget->size()}; }

QString nameOf(const QWidget *widget) {
    const QString name = widget->objectName();
    if (!name.isEmpty()) return name;
    if (const auto *label = qobject_cast<const QLabel *>(widget)) return "label \"" + label->text() + '"';
    return widget->metaObject()->className();
}

QString described(const QRect &rect) {
    return QStringLiteral("%1,%2 %3 x %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Whether a window's frame is whole on the screen's free area; a fault
// names where it is.
QString offTheScreen(const QWidget &window, const QRect &available) {
    if (available.contains(window.frameGeometry())) return {};
    return described(window.frameGeometry()) + " is not within " + described(available);
}

// The least size a widget can be given without cutting what it shows.
QSize leastSize(const QWidget *widget) { return widget->minimumSizeHint().expandedTo(widget->minimumSize()); }

// Every control at least its least size, inside root, and apart from the
// others; the first fault found, or an empty text.
QString faultsAmong(const QList<QWidget *> &controls, const QWidget *root) {
    for (const QWidget *control : controls) {
        const QRect at = rectIn(control, root);
        const QSize least = leastSize(control);
        if (at.width() < least.width() || at.height() < least.height())
            return QStringLiteral("%1 is %2 x %3, less than its %4 x %5")
                .arg(nameOf(control))
                .arg(at.width())
                .arg(at.height())
                .arg(least.width())
                .arg(least.height());
        if (!root->rect().contains(at)) return nameOf(control) + " at " + described(at) + " is out of its area";
    }
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            if (rectIn(controls[i], root).intersects(rectIn(controls[j], root)))
                return nameOf(controls[i]) + " overlaps " + nameOf(controls[j]);
    return {};
}

// Lets the layouts follow a resize: the rows of tabs change the window's
// minimum height, which changes the layout again.
void settle() {
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The window at the given width (its least width when 0) and at the least
// height it takes at that width.
void sizeTo(TMainForm &form, int width) {
    for (int round = 0; round < 4; ++round) {
        form.resize(width > 0 ? width : form.minimumSize().width(), form.minimumSize().height());
        settle();
    }
}

// The input controls of a page, in the order the page lists them.
QStringList inputsOf(const CommandEntry &entry) {
    QStringList inputs;
    for (const ControlEntry &control : entry.controls) switch (control.kind) {
        case ControlKind::Edit:
        case ControlKind::Spin:
        case ControlKind::List:
        case ControlKind::EditableList:
        case ControlKind::Tick: inputs << control.name; break;
        default: break;
        }
    return inputs;
}

// The named control that has the focus (a spin field rather than its line).
QString focusedControl(const TMainForm &form) {
    for (const QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (widget == &form) break;
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_")) return widget->objectName();
    }
    return QStringLiteral("(none)");
}

// Whether a field shows its text from the first character: once painted,
// the place of a cursor at the text's start is at the field's left edge.
QString hidesItsStart(QLineEdit *field) {
    field->grab();
    const QRect start = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (field->cursorPosition() != 0 || start.left() > field->contentsRect().left() + 6)
        return QStringLiteral("the cursor is at %1, %2 px from the left: \"%3\"")
            .arg(field->cursorPosition())
            .arg(start.left())
            .arg(field->text());
    return {};
}

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void pagesKeepTheirFieldsAtEveryWidth_data();
    void pagesKeepTheirFieldsAtEveryWidth();
    void theWindowFitsTheScreen();
    void theDateWordsStandUnderTheirColumns();
    void theErrorStringPageShowsMessagesFromTheirStart();
    void theResultShowsEveryMessageFromItsStart();
    void focusStartsOnThePageAndTabRunsThroughItToStart();
    void pagesTurnFromTheKeyboard();
};

void LayoutTest::pagesKeepTheirFieldsAtEveryWidth_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("least width") << 0;
    QTest::newRow("744") << 744;
    QTest::newRow("1024") << 1024;
    QTest::newRow("1280") << 1280;
}

// At the least height the window takes at each width, on every page.
void LayoutTest::pagesKeepTheirFieldsAtEveryWidth() {
    QFETCH(int, width);
    ProgramFolder folder;
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    sizeTo(form, width);
    if (width > 0) QCOMPARE(form.width(), width);
    QVERIFY2(form.minimumSize().width() <= 744, qPrintable(QString::number(form.minimumSize().width())));

    PageSet *pages = form.pageControl();
    QWidget *central = form.centralWidget();
    for (int index = 0; index < pages->count(); ++index) {
        pages->setCurrentIndex(index);
        settle();
        const QString page = kFunctionsInPageOrder[index];
        // The frame: top strip, every tab, the page's area and the bottom
        // panel, each whole and apart.
        QList<QWidget *> frame = controlsIn(central, pages->pageArea(index)->widget());
        const QString frameFault = faultsAmong(frame, central);
        QVERIFY2(frameFault.isEmpty(), qPrintable(page + ": " + frameFault));
        QVERIFY2(pages->pageArea(index)->height() >= PageSet::kMinimumPageHeight, qPrintable(page));
        // The page: the scroll area gives it at least the room it needs,
        // and its fields keep their sizes within it.
        QWidget *content = pages->page(index);
        QVERIFY2(content->width() >= content->minimumSizeHint().width() &&
                     content->height() >= content->minimumSizeHint().height(),
                 qPrintable(page));
        const QString pageFault = faultsAmong(controlsIn(content), content);
        QVERIFY2(pageFault.isEmpty(), qPrintable(page + ": " + pageFault));
    }
}

void LayoutTest::theWindowFitsTheScreen() {
    ProgramFolder folder;
    TMainForm form;
    const QRect available = form.screen()->availableGeometry();
    QVERIFY(form.minimumSizeHint().width() <= available.width());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    settle();
    // Shown as it opens when not maximised: whole on the screen, at the
    // design's size where the screen has room for it.
    QVERIFY2(offTheScreen(form, available).isEmpty(), qPrintable(offTheScreen(form, available)));
    if (available.width() >= 1000 && available.height() >= 740) QCOMPARE(form.size(), QSize(956, 667));
    // Larger than the screen and half off it when it is shown (a size
    // and place kept from a larger screen): brought whole onto it.
    TMainForm moved;
    moved.resize(available.size() * 2);
    moved.move(available.topRight() + QPoint(-100, -50));
    moved.show();
    QVERIFY(QTest::qWaitForWindowExposed(&moved));
    settle();
    QVERIFY2(offTheScreen(moved, available).isEmpty(), qPrintable(offTheScreen(moved, available)));
    moved.close();
    // Maximised, at the screen's width, the rows of tabs still leave room.
    form.showMaximized();
    settle();
    QVERIFY(form.minimumSize().height() <= available.height());
    QVERIFY(available.contains(form.frameGeometry()) || form.frameGeometry() == available);
    const QString fault =
        faultsAmong(controlsIn(form.centralWidget(), form.pageControl()->currentPage()), form.centralWidget());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void LayoutTest::theDateWordsStandUnderTheirColumns() {
    ProgramFolder folder;
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.pageControl()->setCurrentIndex(kRepDateSmen);
    settle();
    QWidget *page = form.pageControl()->currentPage();
    const QList<QPair<QString, QString>> columns = {{"ERDSfD", "день"}, {"ERDSfM", "месяц"}, {"ERDSfY", "год"}};
    for (const auto &[name, word] : columns) {
        const QRect field = rectIn(page->findChild<QLineEdit *>(name), page);
        const QLabel *caption = nullptr;
        for (const QLabel *label : page->findChildren<QLabel *>())
            if (label->text() == word) caption = label;
        QVERIFY2(caption, qPrintable(word));
        const QRect under = rectIn(caption, page);
        QVERIFY2(under.top() >= field.bottom(), qPrintable(word));
        QVERIFY2(qAbs(under.center().x() - field.center().x()) <= 1, qPrintable(word));
    }
}

void LayoutTest::theErrorStringPageShowsMessagesFromTheirStart() {
    ProgramFolder folder;
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.pageControl()->setCurrentIndex(kGetErrorString);
    auto *message = form.findChild<QLineEdit *>("errorString");
    for (int code = 0; code < 256; ++code) {
        form.findChild<QSpinBox *>("errorCode")->setValue(code);
        form.findChild<QSpinBox *>("bufferLen")->setValue(1024);
        form.findChild<QPushButton *>("btnStart")->click();
        QVERIFY2(!message->text().isEmpty(), qPrintable(QString::number(code)));
        const QString fault = hidesItsStart(message);
        QVERIFY2(fault.isEmpty(), qPrintable(QString::number(code) + ": " + fault));
    }
}

// Every code's own message, as the driver words it, in the result field.
void LayoutTest::theResultShowsEveryMessageFromItsStart() {
    ProgramFolder folder({.library = false});
    QVERIFY(QFile::link(ZELM_RECORDING_LIBRARY_PATH, folder.path(ConsolePaths::libraryFile)));
    QLibrary driver(ZELM_LIBRARY_PATH);
    auto messageOf = reinterpret_cast<decltype(&ZELM_getErrorString)>(driver.resolve("ZELM_getErrorString"));
    QVERIFY(messageOf);
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto recorded = [&](const char *name) { return form.commandContainer()->library().function(name); };
    auto setStatus = reinterpret_cast<void (*)(StatusCode)>(recorded("recording_setStatus"));
    auto setMessage = reinterpret_cast<void (*)(const char *)>(recorded("recording_setMessage"));
    QVERIFY(setStatus && setMessage);
    form.pageControl()->setCurrentIndex(kGetPrnStatus);
    auto *result = form.findChild<QLineEdit *>("edtResText");
    int longer = 0;
    for (int code = 0; code < 256; ++code) {
        char message[256] = {};
        unsigned int length = sizeof message;
        QCOMPARE(messageOf(message, &length, StatusCode(code)), StatusCode(0));
        setMessage(message);
        setStatus(StatusCode(code));
        form.findChild<QPushButton *>("btnStart")->click();
        QCOMPARE(result->text(), Cp1251::decode(message));
        const QString fault = hidesItsStart(result);
        QVERIFY2(fault.isEmpty(), qPrintable(QString::number(code) + ": " + fault));
        if (result->fontMetrics().horizontalAdvance(result->text()) > result->contentsRect().width()) ++longer;
    }
    // The messages that do not fit are the ones this is about.
    QVERIFY(longer > 0);
}

void LayoutTest::focusStartsOnThePageAndTabRunsThroughItToStart() {
    ProgramFolder folder;
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QList<CommandEntry> &catalogue = commandCatalogue();
    QCOMPARE(focusedControl(form), inputsOf(catalogue[TMainForm::kFirstPage]).first());
    for (int index = 0; index < catalogue.size(); ++index) {
        // The way an operator goes to a page: its tab, with the mouse.
        QTest::mouseClick(form.pageControl()->tab(index), Qt::LeftButton);
        QCOMPARE(form.pageControl()->currentIndex(), index);
        const QStringList inputs = inputsOf(catalogue[index]);
        const QStringList expected = inputs + QStringList{"btnStart"} + inputs.mid(0, 1);
        QStringList visited = {focusedControl(form)};
        for (int step = 1; step < expected.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << focusedControl(form);
        }
        if (inputs.isEmpty())
            QCOMPARE(visited, QStringList({"btnStart"}));
        else
            QCOMPARE(visited, expected);
    }
}

void LayoutTest::pagesTurnFromTheKeyboard() {
    ProgramFolder folder;
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    PageSet *pages = form.pageControl();
    const QList<QPair<QKeyCombination, int>> turns = {
        {Qt::CTRL | Qt::Key_Tab, 12},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, 11},
        {Qt::CTRL | Qt::Key_PageUp, 10},
        {Qt::CTRL | Qt::Key_PageDown, 11},
    };
    QCOMPARE(pages->currentIndex(), TMainForm::kFirstPage);
    for (const auto &[keys, page] : turns) {
        QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
        QCOMPARE(pages->currentIndex(), page);
    }
    // Round the ends, past the pages that are not offered.
    pages->setPageVisible(0, false);
    const int lastPage = pageCount() - 1;
    pages->setCurrentIndex(lastPage);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(pages->currentIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(pages->currentIndex(), lastPage);
}

QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
