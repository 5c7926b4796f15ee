// SPDX-License-Identifier: MIT
// A working day on a fiscalised register through the window alone, as an
// operator would hold it: each step brings its page to the front with its
// tab, fills the page's controls, presses Start and reads the page's
// outputs and the result fields. Nothing here calls the driver itself.
#include "consoletestsupport.h"

#include "register_images.h"
#include "window/pageset.h"
#include "window/tmainform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace consoletest;

namespace {

// Tab indices of the pages this day visits; the gaps between the numbers are pages it never opens.
enum Page {
    Connect = 0,
    Disconnect = 1,
    Login = 9,
    Blanking = 10,
    PrintChequeHeader = 11,
    InputChequeBody = 12,
    CloseCheque = 14,
    GetCash = 18,
    IsSmenaOpen = 20,
    GetRegData = 26,
    GetResult = 33,
    GetNumSmen = 36,
};

// A control and what goes into it: an edit's text, a spin field's number,
// a list's item index, a tick box's "1" or "0".
using Fill = QList<QPair<const char *, QString>>;

} // namespace

// One form, one emulated register and one message catcher serve the whole test. initTestCase makes
// them once, and the single test then runs its steps in order against their shared state.
class WorkingDayTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aReceiptAndTheShiftClosedThroughTheWindow();

private:
    // Brings the page to the front, fills it, presses Start; true when the
    // result fields show success.
    bool run(int page, const Fill &fill = {});
    // Reads a line edit or a label. Any other name gives "no control <name>", so a wrong name
    // fails a comparison with readable text and does not crash.
    QString shown(const char *name) const;
    // On success this reads "0 Нет ошибок"; the steps also print it as their failure message.
    QString result() const { return shown("edtResCode") + " " + shown("edtResText"); }

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<EmulatedRegister> m_register;
    std::unique_ptr<MessageCatcher> m_messages;
    std::unique_ptr<TMainForm> m_form;
};

void WorkingDayTest::initTestCase() {
    // The C locale keeps the decimal point, so amounts read back as "205.5" and not with a comma.
    QLocale::setDefault(QLocale::c());
    m_folder = std::make_unique<ProgramFolder>();
    m_register = std::make_unique<EmulatedRegister>();
    // The register is configured as fiscalised before the form exists, so the first Connect
    // already meets a fiscalised register.
    m_register->emulator.configure([](emu::RegisterCore &core) { emu::makeFiscalised(core); });
    m_messages = std::make_unique<MessageCatcher>();
    m_form = std::make_unique<TMainForm>();
    // The window is shown and exposed so that the real mouse clicks in run reach the Start button.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void WorkingDayTest::cleanupTestCase() {
    // The objects go in the reverse of the order initTestCase made them: the form first, the
    // folder last.
    m_form.reset();
    m_messages.reset();
    m_register.reset();
    m_folder.reset();
}

bool WorkingDayTest::run(int page, const Fill &fill) {
    m_form->pageControl()->tab(page)->click();
    // If the click did not make that page current, the step fails before anything is filled or
    // started.
    if (m_form->pageControl()->currentIndex() != page) return false;
    for (const auto &[name, value] : fill) {
        // The lookup is confined to the target page, so a control with the same name on another
        // page cannot be filled by mistake.
        QWidget *control = m_form->pageControl()->page(page)->findChild<QWidget *>(name);
        // Any control that is not one of the four handled types fails the step rather than being
        // skipped.
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->setText(value);
        else if (auto *spin = qobject_cast<QSpinBox *>(control))
            spin->setValue(value.toInt());
        else if (auto *list = qobject_cast<QComboBox *>(control))
            list->setCurrentIndex(value.toInt());
        else if (auto *tick = qobject_cast<QCheckBox *>(control))
            tick->setChecked(value == "1");
        else
            return false;
    }
    QTest::mouseClick(m_form->findChild<QPushButton *>("btnStart"), Qt::LeftButton);
    // Caught messages are never cleared, so once any message appears, every later step fails as
    // well.
    return m_messages->messages().isEmpty() && result() == "0 Нет ошибок";
}

QString WorkingDayTest::shown(const char *name) const {
    QWidget *widget = m_form->findChild<QWidget *>(name);
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) return edit->text();
    if (auto *label = qobject_cast<QLabel *>(widget)) return label->text();
    return QString("no control ") + name;
}

void WorkingDayTest::aReceiptAndTheShiftClosedThroughTheWindow() {
    QVERIFY2(run(Connect, {{"portNum", QString::number(kPort)}}), qPrintable(result()));
    QCOMPARE(shown("lblPort"), "COM" + QString::number(kPort));

    // The shift closed last; the day's receipt opens the next one.
    QVERIFY2(run(GetNumSmen), qPrintable(result()));
    // The shift number of the last closed shift; after the Z report below it must have risen by
    // exactly one.
    const int lastClosed = shown("edtGNSnum").toInt();
    QVERIFY(lastClosed > 0);

    QVERIFY2(run(Login, {{"edtLAdmPasswd", "0000"},
                         {"edtLPasswd", "1234"},
                         {"edtLName", "Иванова"},
                         {"edtLKassKode", "1"},
                         {"edtLdatetime", ""},
                         {"cbLChangeDate", "0"},
                         {"cmbLmode", "0"}}),
             qPrintable(result()));

    QVERIFY2(run(PrintChequeHeader, {{"edtPCSPassword", "1234"},
                                     {"cboPCSPrintDriver", "0"},
                                     {"edtPCSSection", "Бакалея"},
                                     {"edtPCSSectionKode", "1"},
                                     {"edtPCSTovCheck", "0"}}),
             qPrintable(result()));
    const Fill sale = {{"cboICSChequeTypes", "0"}, {"edtICSOpNum", "1"}, {"edtICSMarkup", "0"}};
    // The first line is 2 × 80.00 = 160 and the second line below is 1 × 45.5, so the open receipt
    // totals 205.5.
    QVERIFY2(run(InputChequeBody, sale + Fill{{"edtICSWaresName", "Молоко"},
                                              {"edtICSWaresCode", "4600001"},
                                              {"edtICSWaresArtic", ""},
                                              {"edtICSCost", "80.00"},
                                              {"edtICSUnitNumber", "2"}}),
             qPrintable(result()));
    QVERIFY2(run(InputChequeBody, sale + Fill{{"edtICSWaresName", "Хлеб"},
                                              {"edtICSWaresCode", ""},
                                              {"edtICSWaresArtic", "B-1"},
                                              {"edtICSCost", "45.5"},
                                              {"edtICSUnitNumber", "1"}}),
             qPrintable(result()));

    QVERIFY2(run(GetResult), qPrintable(result()));
    QCOMPARE(shown("edtGetResult"), QString("205.5"));

    Fill payment = {{"edtCCDiscontPercent", "0"}, {"edtCCBillNumber", ""},  {"edtCCSummCash", "300"},
                    {"edtCCSummCashless", "0"},   {"edtCCSummCredit", "0"}, {"edtCCSummContainer", "0"}};
    // Each of the eight tax fields n1 to n8 is set to zero.
    for (const char *tax : {"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8"}) payment << qMakePair(tax, QString("0"));
    QVERIFY2(run(CloseCheque, payment), qPrintable(result()));

    // The change went back to the customer: the drawer holds the total.
    QVERIFY2(run(GetCash), qPrintable(result()));
    // 300 cash was paid against 205.5, so 94.5 went back as change and the drawer holds 205.5.
    QCOMPARE(shown("edtCash"), QString("205.5"));
    // No receipt open any more: the register says so, and the page shows
    // the zeroed subtotal.
    QVERIFY(!run(GetResult));
    QCOMPARE(shown("edtResCode"), QString("204"));
    QCOMPARE(shown("edtGetResult"), QString("0"));
    QVERIFY2(run(IsSmenaOpen), qPrintable(result()));
    QCOMPARE(shown("lblIsSmenaOpen"), QString("Смена ОТКРЫТА"));

    // Mode 0 of this page closes the shift, as the checks that follow show.
    QVERIFY2(run(Blanking, {{"edtAdmPasswd", "0000"}, {"cboBlanckingMode", "0"}}), qPrintable(result()));
    QVERIFY2(run(IsSmenaOpen), qPrintable(result()));
    QCOMPARE(shown("lblIsSmenaOpen"), QString("Смена ЗАКРЫТА"));
    QVERIFY2(run(GetNumSmen), qPrintable(result()));
    QCOMPARE(shown("edtGNSnum"), QString::number(lastClosed + 1));

    QVERIFY2(run(GetRegData), qPrintable(result()));
    // The fiscalised register image supplies these values. Day, month and year sit in separate
    // fields, joined here as 1.3.24.
    QCOMPARE(shown("edtGRDRegNo"), QString("000000678901"));
    QCOMPARE(shown("edtGRDINN"), QString("770123456789"));
    QCOMPARE(shown("edtGRDREklzNum"), QString("1234567890"));
    QCOMPARE(shown("edtGRDRcntEklzActiv"), QString("1"));
    QCOMPARE(shown("edtGRDRegD") + "." + shown("edtGRDRegM") + "." + shown("edtGRDRegY"), QString("1.3.24"));
    QCOMPARE(shown("edtGRDEklzD") + "." + shown("edtGRDEklzM") + "." + shown("edtGRDEklzY"), QString("1.3.24"));

    QVERIFY2(run(Disconnect), qPrintable(result()));
    // After Disconnect the port label is hidden again.
    QVERIFY(m_form->findChild<QLabel *>("lblPort")->isHidden());
}

QTEST_MAIN(WorkingDayTest)
#include "tst_workingday.moc"
