// SPDX-License-Identifier: MIT
// The pages at work against a register emulated on a pseudo-terminal:
// Start runs the page's command and shows its code and message, the page's
// values reach the INI file first and come back at the next start, and the
// controls turn into the bytes the register receives.
#include "consoletestsupport.h"

#include "framework/basecommand.h"
#include "framework/commandcontainer.h"
#include "memory_map.h"
#include "register_images.h"
#include "window/pageset.h"
#include "window/tmainform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cstring>
#include <utility>
#include <memory>

using namespace consoletest;

namespace {

using Frame = QByteArray;

// Drives the window's pages against a register emulated behind a pseudo-terminal. init builds a
// new folder, register, message catcher and form for each test, and cleanup disconnects the port
// through the library and then destroys them in reverse order. startOn selects a page and clicks
// Start. The tests then read the result code, the result text and the page's outputs, or compare
// the emulator's recorded requests with expected frames; frames drops the status polls, and body
// cuts off the last two bytes. restart builds a new window over the same folder, which is how
// values saved to the INI file are checked at the next start.
Frame frameOf(const emu::Bytes &bytes) {
    // Copies the emulator's bytes into a QByteArray so frames can be compared and printed with
    // Qt's tools.
    return Frame(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// The frame without its CRC.
Frame body(const Frame &frame) { return frame.left(frame.size() - 2); }

// These are the tab indices of the pages the tests run, and they must match the order of the
// command table: Connect is 0, like the first menu item. Skipped numbers are pages these tests do
// not name.
enum Page {
    Connect = 0,
    Disconnect = 1,
    GetErrorString = 3,
    GetAPIVersion = 4,
    GetROMVersion = 5,
    PrintText = 6,
    PrintTextBuffer = 7,
    Login = 9,
    Blanking = 10,
    PrintChequeHeader = 11,
    InputChequeBody = 12,
    CloseCheque = 14,
    Actirovanie = 16,
    CutCheque = 17,
    GetCash = 18,
    IsFisk = 19,
    IsSmenaOpen = 20,
    GetSerialNo = 21,
    TestFR = 22,
    IsAlive = 23,
    GetDateTime = 27,
    SetDateTime = 28,
    SetOperation = 29,
    GetOperation = 30,
    SetTax = 31,
    GetTax = 32,
    SetFactoryName = 34,
    GetFactoryName = 35,
    PrintBarCode = 47,
};

// How the operator runs the page after typing into a list.
enum class RunBy { Start, Enter };

} // namespace

// Each slot runs between init and cleanup, so every test starts with a new emulator, an empty
// request log and a new window.
class PagesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectAndDisconnectShowThePort();
    void aFailingDisconnectLeavesThePortShown();
    void withoutAConnectionTheCodeIs201();
    void enterRunsThePageInFront();
    void theErrorStringPage_data();
    void theErrorStringPage();
    void statusPagesShowWhatTheRegisterReports();
    void outputsShownOnSuccessOnlyStayOnFailure();
    void theShiftPageKeepsTheLastReceiptNumberWhenClosed();

    void thePageIsSavedBeforeTheCall();
    void savedValuesComeBackAtTheNextStart();
    void aFirstStartPutsZerosIntoSavedFields();
    void keysAreReadWithoutRegardToCase();
    void anUnwritableIniFileStopsTheRun();
    void aFieldThatIsNotANumberStopsTheRun_data();
    void aFieldThatIsNotANumberStopsTheRun();

    void closeChequeSendsTheTaxMask_data();
    void closeChequeSendsTheTaxMask();
    void textsGoToTheDriverInWindows1251();
    void typedTextInAnEditableListSelectsNothing();
    void typedKeysSelectOnlyAWholeItem_data();
    void typedKeysSelectOnlyAWholeItem();
    void everyPageRunsItsFunction();
    void anOperationNeverWrittenShowsMinusOne();
    void tablesWrittenOnOnePageAreReadOnAnother();

private:
    // A new window over the same folder, as at the next start.
    void restart();
    // The page is brought to front first, because Start runs the command of the page in front.
    void startOn(int page);
    // Connects on kPort and expects code 0, then clears the request log so later frames() calls
    // hold only the frames of the test's own steps.
    void connectPort();
    // Asks the emulator to reply with status 0 for the rest of the test, so the driver goes on
    // through every frame of a multi-frame command.
    void acceptEveryFrame();
    // The frames the register received, without the status polls.
    QList<Frame> frames() const;

    template <typename Widget = QLineEdit>
    Widget *control(const char *name) const {
        auto *widget = m_form->findChild<Widget *>(name);
        if (!widget) qFatal("no control %s", name);
        return widget;
    }
    QString text(const char *name) const { return control(name)->text(); }
    void setText(const char *name, const QString &value) { control(name)->setText(value); }

    // Created in this order by init and destroyed in the reverse order by cleanup, so the form
    // always goes before the register and the folder it uses.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<EmulatedRegister> m_register;
    std::unique_ptr<MessageCatcher> m_messages;
    std::unique_ptr<TMainForm> m_form;
};

// The form is created last, after the folder it reads at construction and the catcher that has to
// exist to catch its start-up messages.
void PagesTest::init() {
    m_folder = std::make_unique<ProgramFolder>();
    m_register = std::make_unique<EmulatedRegister>();
    m_messages = std::make_unique<MessageCatcher>();
    m_form = std::make_unique<TMainForm>();
}

void PagesTest::cleanup() {
    // The library stays loaded between tests, and its port with it.
    if (BaseCommand *disconnect = m_form->commandContainer()->findCommand("ZELM_disconnect"))
        reinterpret_cast<decltype(&ZELM_disconnect)>(disconnect->proc())();
    m_form.reset();
    m_messages.reset();
    m_register.reset();
    m_folder.reset();
}

void PagesTest::restart() {
    // The old window is destroyed first, so only one form exists at a time and the new one reads
    // the INI file as the old one's runs left it.
    m_form.reset();
    m_form = std::make_unique<TMainForm>();
}

void PagesTest::startOn(int page) {
    m_form->pageControl()->setCurrentIndex(page);
    QCOMPARE(m_form->pageControl()->currentIndex(), page);
    control<QPushButton>("btnStart")->click();
}

void PagesTest::connectPort() {
    control<QSpinBox>("portNum")->setValue(kPort);
    startOn(Connect);
    QCOMPARE(text("edtResCode"), QString("0"));
    m_register->emulator.clearRequests();
}

void PagesTest::acceptEveryFrame() {
    m_register->emulator.inject(emu::Fault::replaceStatus(0), emu::FaultPlan::kForever);
}

QList<Frame> PagesTest::frames() const {
    QList<Frame> out;
    for (const emu::Bytes &request : m_register->emulator.requests())
        if (frameOf(request) != Frame("\x3F\x50\xFF", 3)) out << frameOf(request);
    return out;
}

void PagesTest::connectAndDisconnectShowThePort() {
    // Once connected on kPort, the label shows COM7. A successful Disconnect hides it again, and a
    // second Disconnect finds no port and returns 201.
    auto *port = control<QLabel>("lblPort");
    connectPort();
    QCOMPARE(text("edtResText"), QString("Нет ошибок"));
    QVERIFY(!port->isHidden());
    QCOMPARE(port->text(), QString("COM7"));

    startOn(Disconnect);
    QCOMPARE(text("edtResCode"), QString("0"));
    QCOMPARE(text("edtResText"), QString("Нет ошибок"));
    QVERIFY(port->isHidden());

    startOn(Disconnect);
    QCOMPARE(text("edtResCode"), QString("201"));
    QCOMPARE(text("edtResText"), QString("Отсутствует связь с ФР по данному COM-порту"));
}

void PagesTest::aFailingDisconnectLeavesThePortShown() {
    connectPort();
    // Closed behind the console's back: its disconnect then fails.
    reinterpret_cast<decltype(&ZELM_disconnect)>(m_form->commandContainer()->findCommand("ZELM_disconnect")->proc())();
    // The console's Disconnect gets 201, and the port label stays shown with the old port.
    startOn(Disconnect);
    QCOMPARE(text("edtResCode"), QString("201"));
    QVERIFY(!control<QLabel>("lblPort")->isHidden());
    QCOMPARE(control<QLabel>("lblPort")->text(), QString("COM7"));
}

void PagesTest::withoutAConnectionTheCodeIs201() {
    // "stale" is overwritten with 0 although the call returns 201, and no request ever reaches the
    // register.
    setText("edtIAflags", "stale");
    startOn(IsAlive);
    QCOMPARE(text("edtResCode"), QString("201"));
    QCOMPARE(text("edtResText"), QString("Отсутствует связь с ФР по данному COM-порту"));
    // Shown whatever the status: the zeroed outputs.
    QCOMPARE(text("edtIAcmd"), QString("0"));
    QCOMPARE(text("edtIAflags"), QString("0"));
    QVERIFY(m_register->emulator.requests().empty());
}

void PagesTest::enterRunsThePageInFront() {
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->pageControl()->setCurrentIndex(GetErrorString);
    // The spin box is focused and selected, so "250" replaces its value as typed text that has not
    // been committed yet.
    auto *code = control<QSpinBox>("errorCode");
    code->setFocus();
    code->selectAll();
    // Typed and not yet taken by the field when Enter comes.
    QTest::keyClicks(code, "250");
    // Return runs the page in front, and the result reads 250 rather than the old value, so the
    // page takes the text still being typed.
    QTest::keyClick(code, Qt::Key_Return);
    QCOMPARE(text("edtResCode"), QString("0"));
    QCOMPARE(text("errorString"), QString("Нет связи с ФР"));

    // Enter in a field that is not on the page, the library name, also runs the page in front.
    QTest::keyClick(control("edtLib"), Qt::Key_Enter);
    QCOMPARE(text("edtResText"), QString("Нет ошибок"));
}

void PagesTest::theErrorStringPage_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("bufferLen");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("errorString");
    QTest::addColumn<int>("bufferLenAfter");
    // "Нет ошибок" is 10 characters, so bufferLen comes back as 11, the text plus its terminating
    // zero. "Неизвестная ошибка" is 18 characters and comes back as 19.
    QTest::newRow("no error") << 0 << 256 << "0"
                              << "Нет ошибок"
                              << "Нет ошибок" << 11;
    QTest::newRow("a code without a message") << 7 << 256 << "0"
                                              << "Нет ошибок"
                                              << "Неизвестная ошибка" << 19;
    QTest::newRow("exactly fits") << 0 << 11 << "0"
                                  << "Нет ошибок"
                                  << "Нет ошибок" << 11;
    // With room for only 10, the call returns 237 with the text cut to 9 characters plus the zero,
    // and the field keeps 10; with 5 it keeps 4 characters, "Нет ".
    QTest::newRow("no room for the zero") << 0 << 10 << "237"
                                          << "Буфер слишком мал"
                                          << "Нет ошибо" << 10;
    QTest::newRow("short buffer") << 250 << 5 << "237"
                                  << "Буфер слишком мал"
                                  << "Нет " << 5;
}

void PagesTest::theErrorStringPage() {
    QFETCH(int, code);
    QFETCH(int, bufferLen);
    QFETCH(QString, status);
    QFETCH(QString, message);
    QFETCH(QString, errorString);
    QFETCH(int, bufferLenAfter);
    control<QSpinBox>("errorCode")->setValue(code);
    control<QSpinBox>("bufferLen")->setValue(bufferLen);
    startOn(GetErrorString);
    QCOMPARE(text("edtResCode"), status);
    QCOMPARE(text("edtResText"), message);
    QCOMPARE(text("errorString"), errorString);
    // The bufferLen field is written back with the value the call leaves.
    QCOMPARE(control<QSpinBox>("bufferLen")->value(), bufferLenAfter);
}

void PagesTest::statusPagesShowWhatTheRegisterReports() {
    // The register is set up before connecting. The flags 0x1234 show as the decimal 4660, and the
    // cash is stored as the raw bytes of the double 1234.5 in working memory.
    m_register->emulator.configure([](emu::RegisterCore &core) {
        emu::makeFiscalised(core);
        core.setFirmware(7, "Dec 19 2005");
        core.setStatusFlags(0x1234);
        const double cash = 1234.5;
        emu::Bytes bytes(sizeof cash);
        std::memcpy(bytes.data(), &cash, sizeof cash);
        core.writeWorking(emu::wm::Cash, bytes);
    });
    startOn(GetAPIVersion); // needs no connection
    QCOMPARE(text("edtAPIVersion"), QString("ВЕРСИЯ 5.10"));
    connectPort();

    startOn(GetROMVersion);
    QCOMPARE(text("edtResCode"), QString("0"));
    QCOMPARE(text("edtVersion"), QString("7"));
    // The firmware date "Dec 19 2005" is shown with the day first.
    QCOMPARE(text("edtDateRom"), QString("19 Dec 2005"));
    startOn(GetSerialNo);
    // The serial number shows as twelve digits with leading zeros.
    QCOMPARE(text("edtGetSerialNo"), QString("000000012345"));
    startOn(IsAlive);
    QCOMPARE(text("edtIAcmd"), QString("0"));
    QCOMPARE(text("edtIAprn"), QString("0"));
    QCOMPARE(text("edtIAflags"), QString("4660"));
    startOn(GetCash);
    QCOMPARE(text("edtCash"), QString("1234.5"));
    startOn(IsFisk);
    QCOMPARE(control<QLabel>("lblIsFisk")->text(), QString("Фискальный режим"));
    startOn(TestFR);
    QCOMPARE(text("edtResCode"), QString("0"));
    QCOMPARE(text("TSTnumReg"), QString("1"));
    QCOMPARE(text("TSTyear"), QString("24"));
}

void PagesTest::outputsShownOnSuccessOnlyStayOnFailure() {
    // Each field is filled with "earlier" beforehand. Without a connection every call returns 201,
    // so untouched outputs prove that these pages write their results only on success.
    setText("edtCash", "earlier");
    setText("TSTnumReg", "earlier");
    control<QLabel>("lblIsFisk")->setText("earlier");
    startOn(GetCash);
    QCOMPARE(text("edtResCode"), QString("201"));
    QCOMPARE(text("edtCash"), QString("earlier"));
    startOn(TestFR);
    QCOMPARE(text("TSTnumReg"), QString("earlier"));
    // Set before the call, whatever it returns.
    startOn(IsFisk);
    QCOMPARE(control<QLabel>("lblIsFisk")->text(), QString("НЕ фискальный режим"));
}

void PagesTest::theShiftPageKeepsTheLastReceiptNumberWhenClosed() {
    connectPort();
    m_register->emulator.configure([](emu::RegisterCore &core) {
        // The two receipt-number bytes are read low byte first: 0x0105 is 261. Zero bytes mean a
        // closed shift, and the number field then keeps 261 from the earlier run.
        core.writeWorking(emu::wm::ReceiptNumber, {0x05, 0x01});
    });
    startOn(IsSmenaOpen);
    QCOMPARE(text("edtResCode"), QString("0"));
    QCOMPARE(control<QLabel>("lblIsSmenaOpen")->text(), QString("Смена ОТКРЫТА"));
    QCOMPARE(text("edtIsSmenaOpen"), QString("261"));

    m_register->emulator.configure([](emu::RegisterCore &core) {
        core.writeWorking(emu::wm::ReceiptNumber, {0x00, 0x00});
    });
    startOn(IsSmenaOpen);
    QCOMPARE(control<QLabel>("lblIsSmenaOpen")->text(), QString("Смена ЗАКРЫТА"));
    QCOMPARE(text("edtIsSmenaOpen"), QString("261"));
}

void PagesTest::thePageIsSavedBeforeTheCall() {
    // The call fails with 201 because there is no connection, yet the page's values are already in
    // the INI file under a section named after the function.
    setText("edtPCSPassword", "1234");
    control<QComboBox>("cboPCSPrintDriver")->setCurrentIndex(1);
    setText("edtPCSSection", "Отдел 1");
    setText("edtPCSSectionKode", "5");
    control<QCheckBox>("edtPCSTovCheck")->setChecked(true);
    startOn(PrintChequeHeader);
    QCOMPARE(text("edtResCode"), QString("201"));
    // Keys in their own order; the tick box is not kept.
    QCOMPARE(m_folder->iniText(), QString("[ZELM_printChequeHeader]\n"
                                          "driver=1\n"
                                          "password=1234\n"
                                          "kode=5\n"
                                          "section=Отдел 1\n"));
}

void PagesTest::savedValuesComeBackAtTheNextStart() {
    // Each page's values are saved when that page runs, so every page the test wants kept at the
    // next start is run once before the restart.
    control<QSpinBox>("portNum")->setValue(12);
    startOn(Connect);
    control<QSpinBox>("edtCCDiscontPercent")->setValue(-5);
    control<QCheckBox>("n1")->setChecked(true);
    control<QCheckBox>("n8")->setChecked(true);
    setText("edtCCBillNumber", "B-1");
    setText("edtCCSummCash", "12.5");
    startOn(CloseCheque);
    control<QComboBox>("cboBlanckingMode")->setCurrentIndex(3);
    setText("edtAdmPasswd", "0000");
    startOn(Blanking);
    // Controls that are not kept: changed, run, and back to their design-time values.
    control<QCheckBox>("cbLChangeDate")->setChecked(true);
    control<QComboBox>("cmbLmode")->setCurrentIndex(1);
    setText("edtLKassKode", "3");
    startOn(Login);
    control<QSpinBox>("bufferLen")->setValue(100);
    startOn(GetErrorString);
    setText("edtAcheck", "77");
    startOn(Actirovanie);

    restart();
    // The tax boxes come back one by one: n1 and n8 ticked, and n2 left clear.
    QCOMPARE(control<QSpinBox>("portNum")->value(), 12);
    QCOMPARE(control<QSpinBox>("edtCCDiscontPercent")->value(), -5);
    QVERIFY(control<QCheckBox>("n1")->isChecked());
    QVERIFY(!control<QCheckBox>("n2")->isChecked());
    QVERIFY(control<QCheckBox>("n8")->isChecked());
    QCOMPARE(text("edtCCBillNumber"), QString("B-1"));
    QCOMPARE(text("edtCCSummCash"), QString("12.5"));
    QCOMPARE(control<QComboBox>("cboBlanckingMode")->currentIndex(), 3);
    QCOMPARE(text("edtAdmPasswd"), QString("0000"));
    QCOMPARE(text("edtLKassKode"), QString("3"));
    QVERIFY(!control<QCheckBox>("cbLChangeDate")->isChecked());
    QCOMPARE(control<QComboBox>("cmbLmode")->currentIndex(), 0);
    // bufferLen and edtAcheck are not kept, so they show 256 and 1 again despite the runs above.
    QCOMPARE(control<QSpinBox>("bufferLen")->value(), 256);
    QCOMPARE(text("edtAcheck"), QString("1"));
}

void PagesTest::aFirstStartPutsZerosIntoSavedFields() {
    // With no INI file, every kept field is loaded with "0". A spin box clamps that value to its
    // minimum and a list selects item 0.
    QVERIFY(!QFile::exists(m_folder->iniPath()));
    QCOMPARE(text("edtText"), QString("0"));
    QCOMPARE(text("edtLdatetime"), QString("0"));
    QCOMPARE(text("edtCCSummCash"), QString("0"));
    QCOMPARE(control<QSpinBox>("portNum")->value(), 1); // 0 is below its minimum
    QCOMPARE(control<QSpinBox>("errorCode")->value(), 0);
    QCOMPARE(control<QSpinBox>("edtICSOpNum")->value(), 0);
    QCOMPARE(control<QComboBox>("cboBlanckingMode")->currentIndex(), 0);
    QCOMPARE(control<QComboBox>("cboPCSPrintDriver")->currentIndex(), 0);
    QVERIFY(!control<QCheckBox>("n1")->isChecked());
    // The file's "0", not the design-time "CODE 39" or the empty choice.
    QCOMPARE(control<QComboBox>("PBCtype")->currentIndex(), 0);
    QCOMPARE(control<QComboBox>("PBCtype")->currentText(), QString("UPC-A"));
    QCOMPARE(control<QComboBox>("operType")->currentIndex(), 0);
    QCOMPARE(text("edtSDTDay"), QString("0"));
    QCOMPARE(text("edtSFNname1"), QString("0"));
    QCOMPARE(control<QSpinBox>("GetOpNumber")->value(), 0);
    QCOMPARE(control<QSpinBox>("edtSTTaxPercent")->value(), 0);
    // Not kept: their design-time values.
    QCOMPARE(control<QSpinBox>("bufferLen")->value(), 256);
    QCOMPARE(text("edtAcheck"), QString("1"));
    QCOMPARE(text("edtSFNavtPass"), QString("$$$$"));
    QCOMPARE(control<QComboBox>("ERNSt")->currentIndex(), 0);
    // Reading wrote nothing.
    QVERIFY(!QFile::exists(m_folder->iniPath()));
}

void PagesTest::keysAreReadWithoutRegardToCase() {
    // Section and key names differ in case from the command's spelling. Surrounding spaces, and
    // single or double quotes around a value, are stripped when the value is read.
    m_folder->writeIni("[zelm_inputchequebody]\n"
                       "WARESARTIC= 'A-17' \n"
                       "WaresName=\"Хлеб\"\n"
                       "[ZELM_CONNECT]\n"
                       "PORTNUM=12\n");
    restart();
    QCOMPARE(text("edtICSWaresArtic"), QString("A-17"));
    QCOMPARE(text("edtICSWaresName"), QString("Хлеб"));
    QCOMPARE(control<QSpinBox>("portNum")->value(), 12);

    // Written back under the command's spelling, into the same lines.
    setText("edtICSWaresArtic", "A-18");
    startOn(InputChequeBody);
    const QString ini = m_folder->iniText();
    // The section keeps the file's spelling, the keys are written in lower case and the quotes are
    // not written back.
    QVERIFY2(ini.startsWith("[zelm_inputchequebody]\nwaresartic=A-18\nwaresname=Хлеб\n"), qPrintable(ini));
    // Still two sections, so the lower-case section was updated in place and not added a second
    // time.
    QCOMPARE(ini.count("[", Qt::CaseInsensitive), 2);
    restart();
    QCOMPARE(text("edtICSWaresArtic"), QString("A-18"));
}

void PagesTest::anUnwritableIniFileStopsTheRun() {
    connectPort();
    // A directory now stands where the INI file was, so saving the page fails.
    QVERIFY(QFile::remove(m_folder->iniPath()));
    QVERIFY(QDir().mkdir(m_folder->iniPath()));
    setText("edtText", "never printed");
    startOn(PrintText);
    // The failed save raises one message and stops the run. The result code stays empty, the wait
    // text set at the start of the run stays shown and no request is sent.
    QCOMPARE(m_messages->messages(), QStringList({"Unable to write to " + m_folder->iniPath()}));
    QCOMPARE(text("edtResCode"), QString());
    QCOMPARE(text("edtResText"), QString("Подождите! Работаю..."));
    QVERIFY(m_register->emulator.requests().empty());
}

void PagesTest::aFieldThatIsNotANumberStopsTheRun_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("savedAs");
    // These are the message formats for a field that cannot be converted to an integer or to a
    // floating point value.
    const QString integer = "'%1' is not a valid integer value";
    const QString decimal = "'%1' is not a valid floating point value";
    QTest::newRow("section code") << int(PrintChequeHeader) << "edtPCSSectionKode"
                                  << "5x" << integer.arg("5x") << "kode=5x";
    QTest::newRow("cashier code") << int(Login) << "edtLKassKode"
                                  << "один" << integer.arg("один") << "kode=один";
    QTest::newRow("empty count") << int(PrintTextBuffer) << "edtTextBufCount"
                                 << "" << integer.arg("") << "textbufcount=\n";
    // "12.0" is not a valid integer. The field is not kept, so its savedAs is empty, which any INI
    // text contains.
    QTest::newRow("document number") << int(Actirovanie) << "edtAcheck"
                                     << "12.0" << integer.arg("12.0") << "";
    // The bad text is saved as typed before the conversion fails, for example "cost=1.5.0". An
    // empty count is saved as an empty value.
    QTest::newRow("price") << int(InputChequeBody) << "edtICSCost"
                           << "1.5.0" << decimal.arg("1.5.0") << "cost=1.5.0";
    QTest::newRow("third payment") << int(CloseCheque) << "edtCCSummCredit"
                                   << "abc" << decimal.arg("abc") << "summCredit=abc";
}

void PagesTest::aFieldThatIsNotANumberStopsTheRun() {
    QFETCH(int, page);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, savedAs);
    connectPort();
    acceptEveryFrame();
    // These values are set so that the one message expected comes from the field under test alone.
    setText("edtICSUnitNumber", "1");
    setText("edtCCBillNumber", "");
    control(qPrintable(field))->setText(typed);
    startOn(page);
    QCOMPARE(m_messages->messages(), QStringList({message}));
    // Neither a frame nor a result code: the run stops between saving and calling.
    QVERIFY(frames().isEmpty());
    QCOMPARE(text("edtResCode"), QString());
    QVERIFY(m_folder->iniText().contains(savedAs));
}

void PagesTest::closeChequeSendsTheTaxMask_data() {
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<int>("mask");
    // Box n sets bit n-1. Boxes 1 and 8 give 0x01|0x80 = 0x81, and boxes 2 and 3 give 0x02|0x04 =
    // 0x06.
    QTest::newRow("first and last") << QList<int>{1, 8} << 0x81;
    QTest::newRow("second and third") << QList<int>{2, 3} << 0x06;
    QTest::newRow("all") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << 0xFF;
    // With no box ticked, no frame starting with 0x47 is sent at all.
    QTest::newRow("none: no tax frame") << QList<int>{} << 0;
}

void PagesTest::closeChequeSendsTheTaxMask() {
    QFETCH(QList<int>, ticked);
    QFETCH(int, mask);
    connectPort();
    acceptEveryFrame();
    for (int n : ticked) control<QCheckBox>(qPrintable(QString("n%1").arg(n)))->setChecked(true);
    setText("edtCCBillNumber", "");
    setText("edtCCSummCash", "10");
    startOn(CloseCheque);
    QCOMPARE(text("edtResCode"), QString("0"));
    QList<Frame> taxFrames;
    for (const Frame &frame : frames())
        if (frame.startsWith('\x47')) taxFrames << body(frame);
    if (mask == 0)
        QCOMPARE(taxFrames, QList<Frame>());
    else
        QCOMPARE(taxFrames, QList<Frame>({Frame("\x47", 1) + char(mask)}));
}

void PagesTest::textsGoToTheDriverInWindows1251() {
    connectPort();
    acceptEveryFrame();
    // The text holds characters outside ASCII, and the single print frame must carry exactly the
    // bytes listed below.
    setText("edtText", "Чек №1 →");
    startOn(PrintText);
    QCOMPARE(text("edtResCode"), QString("0"));
    const QList<Frame> sent = frames();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(body(sent[0]), Frame("\x20\xD7\xE5\xEA\x20\xB9\x31\x20\x3F"));
}

void PagesTest::typedTextInAnEditableListSelectsNothing() {
    connectPort();
    acceptEveryFrame();
    auto *modes = control<QComboBox>("cboCutModes");
    // Item 1 is selected for the first run, and that run sends a body ending in 0x01.
    modes->setCurrentIndex(1);
    startOn(CutCheque);
    // A typed text stands for no item: -1, a byte 255, which is not a full cut.
    modes->setEditText("fullCut please");
    startOn(CutCheque);
    const QList<Frame> sent = frames();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(body(sent[0]), Frame("\x58\x01"));
    // The explicit length keeps the zero byte, which would otherwise end the C string at one byte.
    QCOMPARE(body(sent[1]), Frame("\x58\x00", 2));
}

void PagesTest::typedKeysSelectOnlyAWholeItem_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<RunBy>("runBy");
    QTest::addColumn<QString>("code");
    // The frames the register receives, without their CRC; none when the
    // driver refuses.
    QTest::addColumn<QList<Frame>>("sent");
    // The length 2 keeps the trailing zero byte in the frame.
    const Frame noCut("\x58\x00", 2);
    const Frame fullCut("\x58\x01");
    for (const RunBy runBy : {RunBy::Start, RunBy::Enter}) {
        const char *by = runBy == RunBy::Start ? "Start" : "Enter";
        // The start of an item, in any case, is a typed text: no item.
        QTest::addRow("cut mode \"full\", %s", by) << int(CutCheque) << "cboCutModes"
                                                   << "full" << runBy << "0" << QList<Frame>{noCut};
        QTest::addRow("cut mode \"f\", %s", by) << int(CutCheque) << "cboCutModes"
                                                << "f" << runBy << "0" << QList<Frame>{noCut};
        QTest::addRow("cut mode \"FULLCUT\", %s", by) << int(CutCheque) << "cboCutModes"
                                                      << "FULLCUT" << runBy << "0" << QList<Frame>{noCut};
        // An item's whole text is that item, whichever way the page runs.
        QTest::addRow("cut mode \"fullCut\", %s", by) << int(CutCheque) << "cboCutModes"
                                                      << "fullCut" << runBy << "0" << QList<Frame>{fullCut};
        // No item is type 255, which the driver refuses: CODE 39 is not
        // printed without a word from the operator.
        QTest::addRow("barcode type \"CODE\", %s", by) << int(PrintBarCode) << "PBCtype"
                                                       << "CODE" << runBy << "243" << QList<Frame>{};
        QTest::addRow("barcode font \"Font\", %s", by) << int(PrintBarCode) << "PBCfont"
                                                       << "Font" << runBy << "243" << QList<Frame>{};
        // "3" is the whole text of a scale item, so the barcode is accepted and its frame is sent.
        QTest::addRow("barcode scale \"3\", %s", by) << int(PrintBarCode) << "PBCscale"
                                                     << "3" << runBy << "0"
                                                     << QList<Frame>{Frame("\x7C\x0C\x50\x05\x01"
                                                                           "12345")};
    }
}

// Keys as an operator types them: the list has the focus, Ctrl+A takes
// what it shows, the typed letters replace it, and Start or Enter runs.
void PagesTest::typedKeysSelectOnlyAWholeItem() {
    // Each row names a page, the editable list to type into, the typed text, the way the page is
    // run, the expected code and the frame bodies expected.
    QFETCH(int, page);
    QFETCH(QString, list);
    QFETCH(QString, typed);
    QFETCH(RunBy, runBy);
    QFETCH(QString, code);
    QFETCH(QList<Frame>, sent);
    connectPort();
    acceptEveryFrame();
    // A barcode that the driver takes when every list holds an item.
    control<QComboBox>("PBCtype")->setCurrentIndex(4);
    control<QComboBox>("PBCscale")->setCurrentIndex(0);
    setText("PBCheight", "80");
    setText("PBCpos", "1");
    control<QComboBox>("PBCfont")->setCurrentIndex(0);
    control<QComboBox>("PBCalign")->setCurrentIndex(0);
    setText("PBCcnt", "5");
    setText("PBCdata", "12345");

    m_form->show();
    // Key clicks reach the list only while the window is active and the list has the focus.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->pageControl()->setCurrentIndex(page);
    auto *items = m_form->findChild<QComboBox *>(list);
    QVERIFY(items);
    items->setFocus();
    // Ctrl+A selects the shown text, so the typed keys replace it instead of adding to it.
    QTest::keyClick(items, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(items, typed);
    // The log is cleared after the setup, so only the frames of the run itself are compared.
    m_register->emulator.clearRequests();
    if (runBy == RunBy::Start)
        QTest::mouseClick(control<QPushButton>("btnStart"), Qt::LeftButton);
    else
        QTest::keyClick(items, Qt::Key_Return);
    QCOMPARE(text("edtResCode"), code);
    QList<Frame> bodies;
    for (const Frame &frame : frames()) bodies << body(frame);
    QCOMPARE(bodies, sent);
    // The typed text stays in the list after the run, whether the run selected an item or not.
    QCOMPARE(items->currentText(), typed);
}

void PagesTest::everyPageRunsItsFunction() {
    // Connected on the first page and let go on the second: the rest run
    // without a line, and every one of them says what its function said.
    control<QSpinBox>("portNum")->setValue(kPort);
    // A run that finished leaves a code and replaces the wait text, and a run that raised a
    // message would leave text in the catcher.
    for (int page = 0; page < pageCount(); ++page) {
        startOn(page);
        const QString code = text("edtResCode");
        QVERIFY2(!code.isEmpty(), qPrintable(kFunctionsInPageOrder.value(page)));
        QVERIFY2(text("edtResText") != "Подождите! Работаю..." && !text("edtResText").isEmpty(),
                 qPrintable(kFunctionsInPageOrder.value(page)));
        QCOMPARE(m_messages->messages(), QStringList());
    }
}

void PagesTest::anOperationNeverWrittenShowsMinusOne() {
    connectPort();
    m_register->emulator.configure([](emu::RegisterCore &core) { emu::makeFiscalised(core); });
    // After makeFiscalised, operation 1 reads back as type 2, which selects item 2. Operation 30
    // was never written: the call returns 241, the number shows -1, the list selects nothing and
    // the name stays empty.
    control<QSpinBox>("GetOpNumber")->setValue(1);
    startOn(GetOperation);
    QCOMPARE(text("edtResCode"), QString("0"));
    QCOMPARE(text("GetOperTypeNum"), QString("2"));
    QCOMPARE(control<QComboBox>("GetOperType")->currentIndex(), 2);

    control<QSpinBox>("GetOpNumber")->setValue(30);
    startOn(GetOperation);
    QCOMPARE(text("edtResCode"), QString("241"));
    QCOMPARE(text("edtResText"), QString("Данная операция отсутствует"));
    QCOMPARE(text("GetOperTypeNum"), QString("-1"));
    QCOMPARE(control<QComboBox>("GetOperType")->currentIndex(), -1);
    QCOMPARE(text("edtGetOperName"), QString());
}

void PagesTest::tablesWrittenOnOnePageAreReadOnAnother() {
    connectPort();
    m_register->emulator.configure([](emu::RegisterCore &core) { emu::makeFiscalised(core); });

    setText("edtSOpass", "0000");
    // Operation 5 written on the SetOperation page reads back on the GetOperation page with type 4
    // and that type's list text.
    control<QSpinBox>("opNumber")->setValue(5);
    control<QComboBox>("operType")->setCurrentIndex(4);
    setText("edtOperName", "Услуги связи");
    startOn(SetOperation);
    QCOMPARE(text("edtResCode"), QString("0"));
    control<QSpinBox>("GetOpNumber")->setValue(5);
    startOn(GetOperation);
    QCOMPARE(text("edtResCode"), QString("0"));
    QCOMPARE(text("GetOperTypeNum"), QString("4"));
    QCOMPARE(control<QComboBox>("GetOperType")->currentText(), QString("operPayment - услуги (расход)"));
    // The register keeps the name at its full width.
    QCOMPARE(text("edtGetOperName"), QString("Услуги связи").leftJustified(19));

    // 300 per cent does not fit the byte the register takes: it gets 44.
    setText("edtSTPassword", "0000");
    control<QSpinBox>("edtSTTaxNumber")->setValue(3);
    // Only the low eight bits reach the register: 300 - 256 = 44.
    control<QSpinBox>("edtSTTaxPercent")->setValue(300);
    setText("edtSTTaxName", "НДС");
    startOn(SetTax);
    QCOMPARE(text("edtResCode"), QString("0"));
    control<QSpinBox>("GetTaxNum")->setValue(3);
    startOn(GetTax);
    QCOMPARE(text("edtResCode"), QString("0"));
    QCOMPARE(text("edtGetTaxPercent"), QString("44"));
    // The tax name comes back padded to 18 characters.
    QCOMPARE(text("edtGetTaxName"), QString("НДС").leftJustified(18));

    setText("edtSFNadmPass", "0000");
    setText("edtSFNname1", "ООО \"Василёк\"");
    setText("edtSFNname2", "");
    // Each of the four names comes back at 30 characters: short ones padded with spaces, the empty
    // one as 30 spaces and the 35 x's cut to 30.
    setText("edtSFNname3", QString(35, 'x'));
    setText("edtSFNname4", "Касса 2");
    setText("edtSFNavtPass", "0000");
    startOn(SetFactoryName);
    QCOMPARE(text("edtResCode"), QString("0"));
    startOn(GetFactoryName);
    QCOMPARE(text("edtResCode"), QString("0"));
    QCOMPARE(text("edtGFNname1"), QString("ООО \"Василёк\"").leftJustified(30));
    QCOMPARE(text("edtGFNname2"), QString(30, ' '));
    QCOMPARE(text("edtGFNname3"), QString(30, 'x'));
    QCOMPARE(text("edtGFNname4"), QString("Касса 2").leftJustified(30));

    // Each pair gives a field name and the text to type into it.
    for (const auto &[field, value] : {std::pair{"edtSDTDay", "31"},
                                       {"edtSDTMonth", "12"},
                                       {"edtSDTYear", "25"},
                                       {"edtSDTHour", "10"},
                                       {"edtSDTMinutes", "20"}})
        setText(field, value);
    startOn(SetDateTime);
    QCOMPARE(text("edtResCode"), QString("0"));
    startOn(GetDateTime);
    QCOMPARE(text("edtResCode"), QString("0"));
    // All five date and time fields come back as they were set.
    QCOMPARE(QStringList({text("edtGDTDay"), text("edtGDTMonth"), text("edtGDTYear"), text("edtGDTHour"),
                          text("edtGDTMinutes")}),
             QStringList({"31", "12", "25", "10", "20"}));
}

// QTEST_MAIN supplies main, creates the QApplication and runs every slot, calling init and cleanup
// around each one.
QTEST_MAIN(PagesTest)
#include "tst_pages.moc"
