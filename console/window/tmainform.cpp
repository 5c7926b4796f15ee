// SPDX-License-Identifier: MIT
#include "tmainform.h"

#include "commands/commandcatalogue.h"
#include "framework/basecommand.h"
#include "framework/commandcontainer.h"
#include "framework/consoleerror.h"
#include "framework/consolemessage.h"
#include "framework/consolepaths.h"
#include "framework/cp1251.h"
#include "framework/fileversion.h"
#include "pages/commandpage.h"
#include "pages/pagebuilder.h"
#include "pageset.h"
#include "tfrmabout.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The window's size in its design, kept on a screen that has room for it.
constexpr QSize kDesignSize(956, 667);
// What a window manager's frame is taken to add before the window has one
// to measure: a title bar and thin borders.
constexpr QSize kFrameAllowance(8, 40);

// Results can be selected and copied with the mouse; Tab passes them by.
QLineEdit *readOnlyField(const QString &name, QWidget *parent) {
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::ClickFocus);
    return field;
}

} // namespace

// Order matters: the controls and the menu come first, then the container's commands, then
// bindCommands hides unbound pages and fills the Command menu; only after that is a page chosen
// and the window sized, its minimum size counting every widget.
TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent) {
    buildControls();
    buildMenu();
    // The commands reach into the pages and the top strip, so the window
    // is whole before the container creates them.
    m_commandContainer = new CommandContainer(this, catalogueCommands());
    setWindowTitle(QStringLiteral("Проверка ФР ZELM. Версия ") + fileVersionText(ConsolePaths::programFile()));
    edtLib->setText(m_commandContainer->libraryName());
    edtVer->setText(fileVersionText(m_commandContainer->library().filePath()));
    // Connected before the first page is chosen below, so that page gets its comments, Start's
    // tool tip and the focus like any later one.
    connect(PageControl, &PageSet::currentChanged, this, &TMainForm::tsGetErrorStringShow);
    connect(PageControl, &PageSet::currentChanged, this, &TMainForm::focusPage);
    bindCommands();
    // Page 11 may be hidden when its function did not bind; then the first visible page opens, or
    // -1 when all pages are hidden.
    PageControl->setCurrentIndex(PageControl->isPageVisible(kFirstPage) ? kFirstPage : PageControl->firstVisiblePage());
    placeOnScreen();
}

QSize TMainForm::frameAllowance() const {
    const QSize measured = frameGeometry().size() - size();
    // Before the native window exists, or while the frame measures zero on either side
    // (QSize::isEmpty), the fixed 8 by 40 allowance is used instead.
    return testAttribute(Qt::WA_WState_Created) && !measured.isEmpty() ? measured : kFrameAllowance;
}

void TMainForm::placeOnScreen() {
    const QScreen *screen = this->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    resize(kDesignSize);
    // The whole frame is centred, not just the client area, since move places the frame's top-left
    // corner; with the fixed allowance that is a 964 by 707 rectangle.
    QRect placed(QPoint(), kDesignSize + frameAllowance());
    placed.moveCenter(available.center());
    move(placed.topLeft());
    keepOnScreen();
}

void TMainForm::keepOnScreen() {
    const QScreen *screen = this->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QSize frame = frameAllowance();
    // The screen's room where it has less than the window's size, but
    // never less than the window needs.
    const QSize size = this->size().boundedTo(available.size() - frame).expandedTo(minimumSizeHint());
    if (size != this->size()) resize(size);
    // Whole on the screen where it fits; where it does not, its top left
    // corner stays on the screen, and with it the title bar and the menu.
    const QPoint at = pos();
    // With the screen's right edge at 1023, width 956 and frame width 8, the left edge may go no
    // further right than 60; a limit left of the screen gives way to available.left.
    const int x = qMax(qMin(at.x(), available.right() + 1 - size.width() - frame.width()), available.left());
    const int y = qMax(qMin(at.y(), available.bottom() + 1 - size.height() - frame.height()), available.top());
    if (QPoint(x, y) != at) move(x, y);
}

void TMainForm::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // The frame is known once the window is on the screen: the placement
    // before only guessed it.
    if (!m_placedWithFrame && !isMaximized() && !isFullScreen()) {
        m_placedWithFrame = true;
        keepOnScreen();
    }
}

// PageSet already focuses a page's first input, so this covers only pages with none; page gives
// null for index -1, and then nothing happens.
void TMainForm::focusPage(int index) {
    // A page without inputs leaves the focus to Start, not on a field of
    // the page that went away.
    if (const QWidget *page = PageControl->page(index); page && !PageSet::firstInput(const_cast<QWidget *>(page)))
        btnStart->setFocus(Qt::TabFocusReason);
}

// The destructor body runs before the QMainWindow base deletes the child widgets, so the container
// and its commands go while their pages still exist.
TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::FormDestroy() {
    delete m_commandContainer;
    // Nulled so that tsGetErrorStringShow, which returns at once on a null container, ignores any
    // page change that reaches it later in the teardown.
    m_commandContainer = nullptr;
}

void TMainForm::buildControls() {
    setObjectName(QStringLiteral("MainForm"));
    QFont bold(QStringLiteral("Sans Serif"), 8);
    bold.setStyleHint(QFont::SansSerif);
    bold.setBold(true);
    setFont(bold);

    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 2, 4, 4);

    auto *topStrip = new QWidget(central);
    topStrip->setFixedHeight(33);
    auto *top = new QHBoxLayout(topStrip);
    top->setContentsMargins(0, 0, 0, 0);
    auto *label1 = new QLabel(QStringLiteral("Библиотека:"), topStrip);
    label1->setObjectName(QStringLiteral("Label1"));
    edtLib = readOnlyField(QStringLiteral("edtLib"), topStrip);
    auto *label2 = new QLabel(QStringLiteral("Версия библиотеки:"), topStrip);
    label2->setObjectName(QStringLiteral("Label2"));
    edtVer = readOnlyField(QStringLiteral("edtVer"), topStrip);
    lblPort = new QLabel(QStringLiteral("COM"), topStrip);
    // Named CommandPage::portLabel so that it can be looked up by name; it starts hidden, and this
    // window never shows it itself.
    lblPort->setObjectName(CommandPage::portLabel);
    QFont portFont = lblPort->font();
    portFont.setPointSize(12);
    portFont.setBold(true);
    lblPort->setFont(portFont);
    lblPort->setStyleSheet(QStringLiteral("color: red;"));
    lblPort->hide();
    top->addWidget(label1);
    top->addWidget(edtLib);
    top->addSpacing(12);
    top->addWidget(label2);
    top->addWidget(edtVer);
    top->addSpacing(24);
    top->addWidget(lblPort);
    top->addStretch(1);
    layout->addWidget(topStrip);

    PageControl = new PageSet(central);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    for (const CommandEntry &entry : commandCatalogue()) {
        CommandPage *page = PageBuilder::build(entry);
        // Tag -1 marks a page with no command yet; bindCommands replaces it with the page's index
        // once its function binds, and tsGetErrorStringShow reads it to find the command.
        page->setProperty("tag", -1);
        PageControl->addPage(page);
    }
    // Stretch 1 gives the page set every pixel left over by the fixed 33-pixel top strip and the
    // 205-pixel bottom block.
    layout->addWidget(PageControl, 1);

    auto *bottom = new QWidget(central);
    bottom->setFixedHeight(205);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    auto *results = new QHBoxLayout;
    auto *label3 = new QLabel(QStringLiteral("Результат"), bottom);
    label3->setObjectName(QStringLiteral("Label3"));
    edtResCode = readOnlyField(QStringLiteral("edtResCode"), bottom);
    edtResCode->setFixedWidth(41);
    edtResText = readOnlyField(QStringLiteral("edtResText"), bottom);
    edtResText->setFixedWidth(337);
    btnStart = new QPushButton(QStringLiteral("Запустить"), bottom);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setDefault(true);
    connect(btnStart, &QPushButton::clicked, this, &TMainForm::btnStartClick);
    results->addWidget(label3);
    results->addWidget(edtResCode);
    results->addWidget(edtResText);
    results->addSpacing(24);
    results->addWidget(btnStart);
    results->addStretch(1);
    bottomLayout->addLayout(results);

    auto *label4 = new QLabel(QStringLiteral("Описание"), bottom);
    label4->setObjectName(QStringLiteral("Label4"));
    label4->setAlignment(Qt::AlignCenter);
    edtComments = new QPlainTextEdit(bottom);
    edtComments->setObjectName(QStringLiteral("edtComments"));
    edtComments->setReadOnly(true);
    edtComments->setFocusPolicy(Qt::ClickFocus);
    edtComments->setFixedHeight(156);
    edtComments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtComments->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setBold(true);
    edtComments->setFont(fixed);
    bottomLayout->addWidget(label4);
    bottomLayout->addWidget(edtComments);
    layout->addWidget(bottom);
}

void TMainForm::buildMenu() {
    itmFile = menuBar()->addMenu(QStringLiteral("Файл"));
    itmFile->setObjectName(QStringLiteral("itmFile"));
    itmExit = itmFile->addAction(QStringLiteral("Выход"), this, &TMainForm::itmExitClick);
    itmExit->setObjectName(QStringLiteral("itmExit"));
    itmCommand = menuBar()->addMenu(QStringLiteral("Команда"));
    itmCommand->setObjectName(QStringLiteral("itmCommand"));
    itmHelp = menuBar()->addMenu(QStringLiteral("Справка"));
    itmHelp->setObjectName(QStringLiteral("itmHelp"));
    itmAbout = itmHelp->addAction(QStringLiteral("О программе"), this, &TMainForm::itmAboutClick);
    itmAbout->setObjectName(QStringLiteral("itmAbout"));
}

void TMainForm::bindCommands() {
    // The container made the commands in the order of the pages: command
    // `index` runs page `index`.
    for (int index = 0; index < m_commandContainer->count(); ++index) {
        BaseCommand *command = m_commandContainer->commandAt(index);
        // A command whose function did not bind loses its page and gets no menu item, caption,
        // tool tip or tag, and loadParams is not called for it.
        command->bindFunction();
        if (!command->isBound()) {
            PageControl->setPageVisible(index, false);
            continue;
        }
        QAction *item = itmCommand->addAction(command->description() + '(' + command->functionName() + ')');
        item->setData(index);
        connect(item, &QAction::triggered, this, [this, index] { PageControl->setCurrentIndex(index); });
        // mid(5) drops the first five characters, so a function named ZELM_getErrorString would be
        // captioned getErrorString.
        PageControl->setTabCaption(index, command->functionName().mid(5));
        PageControl->setPageToolTip(index, command->description());
        PageControl->page(index)->setProperty("tag", index);
        command->loadParams();
    }
}

void TMainForm::tsGetErrorStringShow(int index) {
    if (!m_commandContainer) return;
    // Cleared first, so that a page without a bound command keeps no tool tip from the page
    // before.
    btnStart->setToolTip(QString());
    const QWidget *page = PageControl->page(index);
    BaseCommand *command = page ? m_commandContainer->commandAt(page->property("tag").toInt()) : nullptr;
    if (!command) return;
    btnStart->setToolTip(QStringLiteral("Запустить: ") + command->description());
    QStringList lines;
    command->fillComments(lines);
    edtComments->setPlainText(lines.join('\n'));
}

void TMainForm::btnStartClick() {
    edtResCode->clear();
    edtResText->setText(QStringLiteral("Подождите! Работаю..."));
    // The call blocks the window: the waiting text has to be on screen
    // before it starts.
    edtResCode->repaint();
    edtResText->repaint();

    // The command index equals the page index, as bindCommands relies on; with every page hidden,
    // currentIndex gives -1.
    BaseCommand *command = m_commandContainer->commandAt(PageControl->currentIndex());
    if (!command || !command->isBound()) {
        edtResText->setText(QStringLiteral("Функция этой страницы не загружена: ничего не вызвано"));
        return;
    }
    // A ConsoleError shows its message and any other standard exception its what() text, in a
    // message box; either way no status is shown.
    quint8 status = 0;
    try {
        status = command->makeCommand();
    } catch (const ConsoleError &failure) {
        ConsoleMessage::show(this, failure.message());
        return;
    } catch (const std::exception &failure) {
        ConsoleMessage::show(this, QString::fromStdString(failure.what()));
        return;
    }
    edtResCode->setText(QString::number(status));
    showResultMessage(status);
}

void TMainForm::showResultMessage(quint8 status) {
    // The text comes from the library's ZELM_getErrorString, reached through that command's bound
    // procedure; if it did not bind, the text field is left empty.
    const BaseCommand *lookup = m_commandContainer->findCommand(QStringLiteral("ZELM_getErrorString"));
    if (!lookup || !lookup->isBound()) {
        edtResText->clear();
        return;
    }
    // The procedure gets a zeroed 256-byte buffer with its size in bufferLen, called through a
    // pointer of the declared ZELM_getErrorString type.
    char buffer[256] = {};
    unsigned int bufferLen = sizeof buffer;
    reinterpret_cast<decltype(&ZELM_getErrorString)>(lookup->proc())(buffer, &bufferLen, status);
    // The returned bytes are decoded from Windows-1251 before they are shown.
    showFromItsStart(edtResText, Cp1251::decode(buffer));
}

void TMainForm::itmAboutClick() {
    // Modal and on the stack: exec returns when OK is pressed or the dialog closes, and the dialog
    // is destroyed on return.
    TfrmAbout frmAbout(this);
    frmAbout.exec();
}

void TMainForm::itmExitClick() { close(); }

void TMainForm::keyPressEvent(QKeyEvent *event) {
    // Key_Return is the main keyboard's key and Key_Enter the keypad's; both go through click(),
    // taking the mouse's path into btnStartClick.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        btnStart->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
