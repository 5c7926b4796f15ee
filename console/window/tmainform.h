/* SPDX-License-Identifier: MIT */
// The console's window: the library in use, one page per driver function,
// the result of the last run and the function's comment block.
#pragma once

#include <QMainWindow>

class CommandContainer;
class PageSet;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    CommandContainer *commandContainer() const { return m_commandContainer; }
    PageSet *pageControl() const { return PageControl; }

    // The page in front when the window first opens: the receipt header's.
    static constexpr int kFirstPage = 11;

public slots:
    void btnStartClick();
    void itmAboutClick();
    void itmExitClick();

private slots:
    // Runs whenever a page comes to the front, whichever page it is.
    void tsGetErrorStringShow(int index);

protected:
    // Enter runs the page's command from wherever the focus is, as the
    // default button of a dialog would.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The container goes before the widgets: its commands hold their pages.
    void FormDestroy();
    void buildControls();
    void buildMenu();
    void bindCommands();
    void showResultMessage(quint8 status);
    // Sizes the window to its design and centres it on the screen.
    void placeOnScreen();
    // Brings the window within the screen: smaller when the screen is,
    // and moved so that its title bar is in sight.
    void keepOnScreen();
    // What the window manager's frame adds to the window's size.
    QSize frameAllowance() const;
    void focusPage(int index);

    bool m_placedWithFrame = false;

    CommandContainer *m_commandContainer = nullptr;

    QLineEdit *edtLib;
    QLineEdit *edtVer;
    QLabel *lblPort;
    PageSet *PageControl;
    QLineEdit *edtResCode;
    QLineEdit *edtResText;
    QPushButton *btnStart;
    QPlainTextEdit *edtComments;
    QMenu *itmFile;
    QMenu *itmCommand;
    QMenu *itmHelp;
    QAction *itmExit;
    QAction *itmAbout;
};
