// SPDX-License-Identifier: MIT
// Pages 24 to 47 against a driver library that records what it is called
// with and answers with fixed outputs: each page's controls become the
// function's arguments in their order and conversions, its outputs reach
// the page as the page shows them (always, or only on success), and its
// values go to the INI file under their keys and come back.
#include "consoletestsupport.h"

#include "framework/basecommand.h"
#include "framework/commandcontainer.h"
#include "pages/commandpage.h"
#include "framework/cp1251.h"
#include "window/pageset.h"
#include "window/tmainform.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace consoletest;

namespace {

// "control=value" in the control's text form (the INI file's), or
// "control=~text" for a text typed into an editable list.
using Settings = QStringList;
using Shown = QMap<QString, QString>;

// Page indexes in the page control, one per tested function; GetPrnStatus is 24 and each next name
// is one more, so PrintBarCode is 47 and every row's label starts with its page's number.
enum Page {
    GetPrnStatus = 24,
    GetLastINN,
    GetRegData,
    GetDateTime,
    SetDateTime,
    SetOperation,
    GetOperation,
    SetTax,
    GetTax,
    GetResult,
    SetFactoryName,
    GetFactoryName,
    GetNumSmen,
    GetStartSmenaDate,
    GetDocStatus,
    ChangeKass,
    RepNumSmen,
    RepDateSmen,
    RepResultSmen,
    RepResultAct,
    RepDocKPK,
    RepTape,
    RequestLastAnswer,
    PrintBarCode,
};

} // namespace

// Qt test fixture: init and cleanup run around every test function and every data row, so each row
// gets a fresh program folder, message catcher and main form.
class ArgumentsTest : public QObject {
    Q_OBJECT

private slots:
    // C locale, so numbers show and parse as the texts the rows expect, such as "1234.5" or "-46",
    // whatever the system locale.
    void initTestCase();
    void init();
    void cleanup();

    void eachPageCallsItsFunction_data();
    void eachPageCallsItsFunction();
    void aFieldThatIsNotANumberCallsNothing_data();
    void aFieldThatIsNotANumberCallsNothing();
    void pagesKeepTheirKeysInOrder_data();
    void pagesKeepTheirKeysInOrder();

private:
    // Null when the page at that index is not a CommandPage.
    CommandPage *page(int index) const { return qobject_cast<CommandPage *>(m_form->pageControl()->page(index)); }
    void apply(int index, const Settings &settings);
    // What a control shows: an edit's or a label's text, a list's item.
    QString shown(const QString &name) const;
    // Searches the whole form, not one page, so it reaches shared fields such as edtResCode and
    // edtResText.
    QString field(const char *name) const { return m_form->findChild<QLineEdit *>(name)->text(); }
    void start(int index);
    QString lastCall() const;
    void setStatus(int status) const;

    // Temporary program folder holding the driver link and the INI file the pages write.
    std::unique_ptr<ProgramFolder> m_folder;
    // Collects the message boxes the console raises, so a test can require none or exactly one.
    std::unique_ptr<MessageCatcher> m_messages;
    std::unique_ptr<TMainForm> m_form;
};

void ArgumentsTest::initTestCase() { QLocale::setDefault(QLocale::c()); }

// The folder is made without its own library and the recording driver is linked in under the
// library's file name; the form is built only after the link exists.
void ArgumentsTest::init() {
    m_folder = std::make_unique<ProgramFolder>(ProgramFolder::Contents{.library = false});
    QVERIFY(QFile::link(ZELM_RECORDING_LIBRARY_PATH, m_folder->path(ConsolePaths::libraryFile)));
    m_messages = std::make_unique<MessageCatcher>();
    m_form = std::make_unique<TMainForm>();
    // Every page from 24 to 47 must be visible with this driver before any row can run.
    for (int i = GetPrnStatus; i <= PrintBarCode; ++i) QVERIFY(m_form->pageControl()->isPageVisible(i));
    // The driver's static status and last call live in the loaded library, not the form, so they
    // are reset for every test.
    setStatus(0);
}

// Reverse of the order init builds them, so the form goes before the catcher and the folder its
// files live in.
void ArgumentsTest::cleanup() {
    m_form.reset();
    m_messages.reset();
    m_folder.reset();
}

// Each setting is "name=value"; section('=', 1) keeps everything after the first '=', so
// "edtSFNname2=" gives an empty value.
void ArgumentsTest::apply(int index, const Settings &settings) {
    for (const QString &setting : settings) {
        const QString name = setting.section('=', 0, 0);
        const QString value = setting.section('=', 1);
        // A leading '~' types the rest into an editable list without selecting an item, e.g.
        // "PBCtype=~EAN"; any other value goes through the page's own text form, the one the INI
        // file uses.
        if (value.startsWith('~'))
            page(index)->findChild<QComboBox *>(name)->setEditText(value.mid(1));
        else
            page(index)->setTextForm(name, value);
    }
}

// A missing control yields "no control <name>", so the comparison fails with a readable text
// instead of a crash.
QString ArgumentsTest::shown(const QString &name) const {
    QWidget *widget = m_form->findChild<QWidget *>(name);
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) return edit->text();
    if (auto *list = qobject_cast<QComboBox *>(widget)) return list->currentText();
    if (auto *label = qobject_cast<QLabel *>(widget)) return label->text();
    return "no control " + name;
}

// The index check makes sure the page really became current, since btnStart runs whichever page is
// shown.
void ArgumentsTest::start(int index) {
    m_form->pageControl()->setCurrentIndex(index);
    QCOMPARE(m_form->pageControl()->currentIndex(), index);
    m_form->findChild<QPushButton *>("btnStart")->click();
}

// Looks the function up in the very library the form loaded, so it reads the same static record
// the pages wrote; the record holds Windows-1251 bytes, decoded so that Cyrillic compares with
// literals like "Хлеб".
QString ArgumentsTest::lastCall() const {
    auto get =
        reinterpret_cast<const char *(*)()>(m_form->commandContainer()->library().function("recording_lastCall"));
    return Cp1251::decode(get());
}

// The new status holds for every later driver call; it also empties the last call, so a run that
// calls nothing leaves an empty text.
void ArgumentsTest::setStatus(int status) const {
    auto set =
        reinterpret_cast<void (*)(StatusCode)>(m_form->commandContainer()->library().function("recording_setStatus"));
    set(StatusCode(status));
}

// Rows use the status to check the result fields and to tell outputs shown always from outputs
// shown on success only.
void ArgumentsTest::eachPageCallsItsFunction_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("call");
    // The outputs after the call; an output that must not change shows
    // "stale", which every output holds before it.
    QTest::addColumn<Shown>("outputs");

    // Thirty 'x' is a full enterprise-name line: row 34 types thirty plus "12345" and expects only
    // the thirty to reach the driver.
    const QString thirty(30, 'x');
    // The driver's raw values and how page 26 shows them: RegNumLastBlank 0xFFFFFFFE shows signed
    // as -2, the year -1 shows unsigned as 4294967295, and the Windows-1251 INN comes back as "ИНН
    // 1".
    const Shown regData = {
        {"edtGRDRegNumLastBlank", "-2"},
        {"edtGRDRegD", "31"},
        {"edtGRDRegM", "12"},
        {"edtGRDRegY", "4294967295"},
        {"edtGRDRegNo", "000000678901"},
        {"edtGRDINN", "ИНН 1"},
        {"edtGRDRcntEklzActiv", "200"},
        {"edtGRDREklzNum", "1234567890"},
        {"edtGRDEklzNumLastBlank", "7"},
        {"edtGRDEklzD", "1"},
        {"edtGRDEklzM", "2"},
        {"edtGRDEklzY", "3"},
    };
    // Under a failing status every field must keep the "stale" text that the test writes in before
    // the run.
    Shown regDataKept;
    for (const QString &name : regData.keys()) regDataKept[name] = "stale";

    // Status 7 fails, yet the outputs appear: cmd 0x81 as 129 and flags 0x80000001 unsigned as
    // 2147483649.
    QTest::newRow("24 printer status, shown always")
        << int(GetPrnStatus) << Settings{} << 7 << "getPrnStatus()"
        << Shown{{"gpsCMD", "129"}, {"gpsPRN", "8"}, {"gpsFLAGS", "2147483649"}};
    QTest::newRow("25 taxpayer number") << int(GetLastINN) << Settings{} << 0 << "getLastINN()"
                                        << Shown{{"edtLastINN", "770123456789"}};
    QTest::newRow("25 taxpayer number, shown on success only")
        << int(GetLastINN) << Settings{} << 242 << "getLastINN()" << Shown{{"edtLastINN", "stale"}};
    QTest::newRow("26 registration data") << int(GetRegData) << Settings{} << 0 << "getRegData()" << regData;
    QTest::newRow("26 registration data, shown on success only")
        << int(GetRegData) << Settings{} << 242 << "getRegData()" << regDataKept;
    // The driver's minute -1 appears unsigned as 4294967295.
    QTest::newRow("27 clock, shown always, unsigned") << int(GetDateTime) << Settings{} << 7 << "getDateTime()"
                                                      << Shown{{"edtGDTDay", "5"},
                                                               {"edtGDTMonth", "6"},
                                                               {"edtGDTYear", "24"},
                                                               {"edtGDTHour", "13"},
                                                               {"edtGDTMinutes", "4294967295"}};
    QTest::newRow("28 set clock, fields in order")
        << int(SetDateTime)
        << Settings{"edtSDTDay=31", "edtSDTMonth=12", "edtSDTYear=24", "edtSDTHour=23", "edtSDTMinutes=-1"} << 0
        << "setDateTime(31,12,24,23,-1)" << Shown{};
    // An operation number of -1 reaches the driver as the byte 255; operType is a list item index
    // and goes as that number.
    QTest::newRow("29 operation, number as a byte")
        << int(SetOperation) << Settings{"edtSOpass=0000", "opNumber=-1", "operType=4", "edtOperName=Хлеб"} << 0
        << "setOperation(\"0000\",255,4,\"Хлеб\")" << Shown{};
    // With no type selected the index -1 goes as the byte 255.
    QTest::newRow("29 operation, no type selected")
        << int(SetOperation) << Settings{"edtSOpass=1", "opNumber=30", "operType=-1", "edtOperName=x"} << 0
        << "setOperation(\"1\",30,255,\"x\")" << Shown{};
    // The driver echoes the number as the type, so type 3 both shows as 3 and selects list item 3.
    QTest::newRow("30 operation read, type as a signed number")
        << int(GetOperation) << Settings{"GetOpNumber=3"} << 0 << "getOperation(3)"
        << Shown{{"GetOperTypeNum", "3"}, {"GetOperType", "operPurchase - покупки"}, {"edtGetOperName", "op 3"}};
    // Number -1 goes as 255; the driver returns type 255, which shows as the signed -1 and selects
    // no item; status 241 still shows the outputs.
    QTest::newRow("30 operation read, type 255 is -1 and no item")
        << int(GetOperation) << Settings{"GetOpNumber=-1"} << 241 << "getOperation(255)"
        << Shown{{"GetOperTypeNum", "-1"}, {"GetOperType", ""}, {"edtGetOperName", "op 255"}};
    QTest::newRow("30 operation read, a type beyond the list")
        << int(GetOperation) << Settings{"GetOpNumber=7"} << 0 << "getOperation(7)"
        << Shown{{"GetOperTypeNum", "7"}, {"GetOperType", ""}};
    // 300 taken as a byte is 300 - 256 = 44.
    QTest::newRow("31 tax, percent 300 as the byte 44")
        << int(SetTax) << Settings{"edtSTPassword=0000", "edtSTTaxNumber=8", "edtSTTaxPercent=300", "edtSTTaxName=НДС"}
        << 0 << "setTax(\"0000\",8,44,\"НДС\")" << Shown{};
    // -5 goes as 256 - 5 = 251 and -10 as 246.
    QTest::newRow("31 tax, negative numbers")
        << int(SetTax) << Settings{"edtSTPassword=0000", "edtSTTaxNumber=-5", "edtSTTaxPercent=-10", "edtSTTaxName=t"}
        << 0 << "setTax(\"0000\",251,246,\"t\")" << Shown{};
    // The driver returns 10 + 200 = 210, which shows as a signed byte: 210 - 256 = -46, even under
    // status 239.
    QTest::newRow("32 tax read, percent as a signed number")
        << int(GetTax) << Settings{"GetTaxNum=10"} << 239 << "getTax(10)"
        << Shown{{"edtGetTaxPercent", "-46"}, {"edtGetTaxName", "tax 10"}};
    QTest::newRow("33 subtotal, shown always")
        << int(GetResult) << Settings{} << 204 << "getResult()" << Shown{{"edtGetResult", "1234.5"}};
    // The unset second password reaches the driver as its design value "$$$$"; the final 1 means
    // every line's byte 30 was zero.
    QTest::newRow("34 enterprise name, lines cut to 30")
        << int(SetFactoryName)
        << Settings{"edtSFNadmPass=0000", "edtSFNname1=ООО", "edtSFNname2=", "edtSFNname3=" + thirty + "12345",
                    "edtSFNname4=last"}
        << 0 << "setFactoryName(\"0000\",\"$$$$\",\"ООО\",\"\",\"" + thirty + "\",\"last\",1)" << Shown{};
    QTest::newRow("35 enterprise name read") << int(GetFactoryName) << Settings{} << 7 << "getFactoryName()"
                                             << Shown{{"edtGFNname1", "ООО \"Ромашка\""},
                                                      {"edtGFNname2", ""},
                                                      {"edtGFNname3", "line 3"},
                                                      {"edtGFNname4", "123456789012345678901234567890"}};
    // 0xFFFFFFFF shows signed as -1.
    QTest::newRow("36 shift number, signed")
        << int(GetNumSmen) << Settings{} << 0 << "getNumSmen()" << Shown{{"edtGNSnum", "-1"}};
    QTest::newRow("37 shift start, as the clock") << int(GetStartSmenaDate) << Settings{} << 7 << "getStartSmenaDate()"
                                                  << Shown{{"edtGSSDday", "1"},
                                                           {"edtGSSDmonth", "2"},
                                                           {"edtGSSDyear", "3"},
                                                           {"edtGSSDhour", "4"},
                                                           {"edtGSSDminute", "5"}};
    // 0x80000000 shows signed as the lowest int, -2147483648.
    QTest::newRow("38 document status, signed")
        << int(GetDocStatus) << Settings{} << 0 << "getDocStatus()" << Shown{{"edtGDSstatus", "-2147483648"}};
    QTest::newRow("39 cashier change, code as a byte")
        << int(ChangeKass)
        << Settings{"edtCKadmPass=0000", "edtCKkassPass=1234", "edtCKkassName=Петров", "edtCKkassKode=300"} << 0
        << "changeKass(\"0000\",\"1234\",\"Петров\",44)" << Shown{};
    // These fields raise no message: -1 goes unsigned as 4294967295 and "abc" goes as 0.
    QTest::newRow("40 report by shifts, lenient numbers")
        << int(RepNumSmen) << Settings{"ERNSt=1", "ERNSst=-1", "ERNSf=abc"} << 0 << "eRepNumSmen(1,4294967295,0)"
        << Shown{};
    // "x" for the end month goes as 0, and the page has no hour or minute fields, so both dates
    // carry 0:0.
    QTest::newRow("41 report by dates, no hour or minute")
        << int(RepDateSmen)
        << Settings{"ERDSt=0", "ERDSstD=1", "ERDSstM=3", "ERDSstY=24", "ERDSfD=31", "ERDSfM=x", "ERDSfY=25"} << 0
        << "eRepDateSmen(0,1.3.24 0:0,31.0.25 0:0)" << Shown{};
    QTest::newRow("42 shift totals") << int(RepResultSmen) << Settings{"ERRS=12"} << 0 << "eRepResultSmen(12)"
                                     << Shown{};
    QTest::newRow("43 activation totals") << int(RepResultAct) << Settings{} << 0 << "eRepResultAct()" << Shown{};
    QTest::newRow("44 document by number, signed")
        << int(RepDocKPK) << Settings{"edtRDKPK=-5"} << 0 << "eRepDocKPK(-5)" << Shown{};
    QTest::newRow("45 control tape") << int(RepTape) << Settings{"ERT=7"} << 0 << "eRepTape(7)" << Shown{};
    // The five answer bytes are joined each with a trailing space.
    QTest::newRow("46 last answer, shown always") << int(RequestLastAnswer) << Settings{} << 7 << "requestLastAnswer()"
                                                  << Shown{{"edtRLAcnt", "5"}, {"edtRLA", "0 1 2 3 4 "}};
    // Base barcode settings; scale is a list index, and index 0 reaches the driver as 2.
    const Settings barcode = {"PBCtype=4", "PBCscale=0", "PBCheight=80", "PBCpos=1",
                              "PBCfont=1", "PBCalign=3", "PBCcnt=5",     "PBCdata=12345"};
    QTest::newRow("47 barcode, scale item 2 is 2")
        << int(PrintBarCode) << barcode << 0 << "printBarCode(4,2,80,1,1,3,5,\"12345\")" << Shown{};
    // Index 2 goes as 4, so a scale is its index plus 2; height 300 goes as the byte 44.
    QTest::newRow("47 barcode, scale item 4 is 4")
        << int(PrintBarCode) << barcode + Settings{"PBCscale=2", "PBCheight=300"} << 0
        << "printBarCode(4,4,44,1,1,3,5,\"12345\")" << Shown{};
    // Typed texts leave index -1: scale becomes -1 + 2 = 1, while type, font and align go as 255.
    QTest::newRow("47 barcode, typed texts select nothing")
        << int(PrintBarCode) << barcode + Settings{"PBCtype=~EAN", "PBCscale=~5", "PBCfont=~C", "PBCalign=~no"} << 0
        << "printBarCode(255,1,80,1,255,255,5,\"12345\")" << Shown{};
}

// Settings come first, then the preset outputs, then the status, since setStatus also empties the
// last call before the run.
void ArgumentsTest::eachPageCallsItsFunction() {
    QFETCH(int, page);
    QFETCH(Settings, settings);
    QFETCH(int, status);
    QFETCH(QString, call);
    QFETCH(Shown, outputs);
    apply(page, settings);
    // Only line edits are preset; lists and labels such as GetOperType keep their texts, so rows
    // give their exact expected values.
    for (const QString &output : outputs.keys())
        if (auto *edit = m_form->findChild<QLineEdit *>(output)) edit->setText("stale");
    setStatus(status);
    start(page);
    QCOMPARE(m_messages->messages(), QStringList());
    QCOMPARE(lastCall(), call);
    QCOMPARE(field("edtResCode"), QString::number(status));
    // No message is set in the driver, so its lookup answers "Код <code>" for every code.
    QCOMPARE(field("edtResText"), "Код " + QString::number(status));
    for (const QString &output : outputs.keys()) QCOMPARE(shown(output), outputs[output]);
}

// Any field that does not read as an integer must stop the run with one message and no driver
// call.
void ArgumentsTest::aFieldThatIsNotANumberCallsNothing_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("message");
    QTest::newRow("clock") << int(SetDateTime) << Settings{"edtSDTMonth=1o"} << "'1o' is not a valid integer value";
    QTest::newRow("cashier code") << int(ChangeKass) << Settings{"edtCKkassKode="} << "'' is not a valid integer value";
    // Both fields are bad, but only the position is named: conversion stops at the first failing
    // field, and position comes before count.
    QTest::newRow("barcode position, before the count")
        << int(PrintBarCode) << Settings{"PBCpos=1.5", "PBCcnt=five"} << "'1.5' is not a valid integer value";
    QTest::newRow("barcode count") << int(PrintBarCode) << Settings{"PBCcnt=five"}
                                   << "'five' is not a valid integer value";
}

// No call leaves the last call as setStatus(0) in init emptied it, and the result code field stays
// empty.
void ArgumentsTest::aFieldThatIsNotANumberCallsNothing() {
    QFETCH(int, page);
    QFETCH(Settings, settings);
    QFETCH(QString, message);
    apply(page, settings);
    start(page);
    QCOMPARE(m_messages->messages(), QStringList({message}));
    QCOMPARE(lastCall(), QString());
    QCOMPARE(field("edtResCode"), QString());
    // Saved all the same.
    QVERIFY(!m_folder->iniText().isEmpty());
}

// Each row gives the page's whole INI section, whose key names and order differ from the
// controls', e.g. edtSDTDay is newday and SOpass comes last.
void ArgumentsTest::pagesKeepTheirKeysInOrder_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("section");
    // Controls that are not kept, changed before the run; at the next
    // start they show their design-time values again.
    QTest::addColumn<Settings>("notKept");
    // Design values the not-kept controls must show again after the form is rebuilt.
    QTest::addColumn<Settings>("designValues");

    QTest::newRow("28") << int(SetDateTime)
                        << Settings{"edtSDTDay=1", "edtSDTMonth=2", "edtSDTYear=3", "edtSDTHour=4", "edtSDTMinutes=5"}
                        << "[ZELM_setDateTime]\nnewday=1\nnewmonth=2\nnewyear=3\nnewhour=4\nnewminutes=5\n"
                        << Settings{} << Settings{};
    // A number is kept as typed (-10), not as the byte it is sent as.
    QTest::newRow("29") << int(SetOperation)
                        << Settings{"edtSOpass=0000", "opNumber=-10", "operType=2", "edtOperName=Хлеб"}
                        << "[ZELM_setOperation]\nopNumber=-10\noperType=2\noperName=Хлеб\nSOpass=0000\n"
                        << Settings{} << Settings{};
    QTest::newRow("30") << int(GetOperation) << Settings{"GetOpNumber=-5"} << "[ZELM_getOperation]\nGetOpNumber=-5\n"
                        << Settings{} << Settings{};
    QTest::newRow("31") << int(SetTax)
                        << Settings{"edtSTPassword=0000", "edtSTTaxNumber=2", "edtSTTaxPercent=300", "edtSTTaxName=НДС"}
                        << "[ZELM_setTax]\npassword=0000\ntaxname=НДС\ntaxNumber=2\ntaxPercent=300\n"
                        << Settings{} << Settings{};
    QTest::newRow("32") << int(GetTax) << Settings{"GetTaxNum=30"} << "[ZELM_getTax]\ngetTaxNumber=30\n"
                        << Settings{} << Settings{};
    QTest::newRow("34") << int(SetFactoryName)
                        << Settings{"edtSFNadmPass=0000", "edtSFNname1=a", "edtSFNname2=b",
                                    "edtSFNname3=", "edtSFNname4=d"}
                        << "[ZELM_setFactoryName]\npassword=0000\nfName1=a\nfName2=b\nfName3=\nfName4=d\n"
                        << Settings{"edtSFNavtPass=1111"} << Settings{"edtSFNavtPass=$$$$"};
    QTest::newRow("39") << int(ChangeKass)
                        << Settings{"edtCKadmPass=0000", "edtCKkassPass=1234", "edtCKkassName=Петров",
                                    "edtCKkassKode=3"}
                        << "[ZELM_changeKass]\nCKadmPass=0000\nCKkassPass=1234\nCKkassName=Петров\nCKkode=3\n"
                        << Settings{} << Settings{};
    // The report type ERNSt is not kept and comes back as 0.
    QTest::newRow("40") << int(RepNumSmen) << Settings{"ERNSst=1", "ERNSf=3"}
                        << "[ZELM_eRepNumSmen]\nERNSst=1\nERNSf=3\n"
                        << Settings{"ERNSt=1"} << Settings{"ERNSt=0"};
    QTest::newRow("41") << int(RepDateSmen)
                        << Settings{"ERDSstD=1", "ERDSstM=2", "ERDSstY=24", "ERDSfD=3", "ERDSfM=4", "ERDSfY=25"}
                        << "[ZELM_eRepDateSmen]\nERDSstD=1\nERDSstM=2\nERDSstY=24\nERDSfD=3\nERDSfM=4\nERDSfY=25\n"
                        << Settings{"ERDSt=1"} << Settings{"ERDSt=0"};
    QTest::newRow("42") << int(RepResultSmen) << Settings{"ERRS=4"} << "[ZELM_eRepResultSmen]\nERRS=4\n"
                        << Settings{} << Settings{};
    QTest::newRow("44") << int(RepDocKPK) << Settings{"edtRDKPK=12345678"} << "[ZELM_eRepDocKPK]\nRDKPK=12345678\n"
                        << Settings{} << Settings{};
    QTest::newRow("45") << int(RepTape) << Settings{"ERT=9"} << "[ZELM_eRepTape]\nERT=9\n" << Settings{} << Settings{};
    QTest::newRow("47, lists as item indexes")
        << int(PrintBarCode) << Settings{"PBCtype=7", "PBCscale=1", "PBCheight=50", "PBCpos=2",
                                         "PBCfont=1", "PBCalign=3", "PBCcnt=4",     "PBCdata=ABCD"}
        << "[ZELM_printBarCode]\ntype=7\nscale=1\nheight=50\nalign=3\npos=2\nfont=1\ncnt=4\ndata=ABCD\n"
        << Settings{} << Settings{};
    // A typed text keeps no item, so the file holds type=-1.
    QTest::newRow("47, a typed text kept as no item")
        << int(PrintBarCode) << Settings{"PBCtype=~EAN", "PBCscale=2", "PBCheight=50", "PBCpos=2",
                                         "PBCfont=0",    "PBCalign=0", "PBCcnt=4",     "PBCdata=ABCD"}
        << "[ZELM_printBarCode]\ntype=-1\nscale=2\nheight=50\nalign=0\npos=2\nfont=0\ncnt=4\ndata=ABCD\n"
        << Settings{} << Settings{};
}

// The not-kept settings are applied with the kept ones so that a wrongly written key would show in
// the section text.
void ArgumentsTest::pagesKeepTheirKeysInOrder() {
    QFETCH(int, page);
    QFETCH(Settings, settings);
    QFETCH(QString, section);
    QFETCH(Settings, notKept);
    QFETCH(Settings, designValues);
    apply(page, settings + notKept);
    start(page);
    QCOMPARE(m_folder->iniText(), section);

    // Rebuilding the form makes each page read its values back from the INI file.
    m_form.reset();
    m_form = std::make_unique<TMainForm>();
    for (const QString &setting : settings) {
        const QString name = setting.section('=', 0, 0);
        const QString value = setting.section('=', 1);
        // A typed text comes back as what the file holds: no item.
        QCOMPARE(this->page(page)->textForm(name), value.startsWith('~') ? QString("-1") : value);
    }
    // Controls left out of the file must show their design-time values, not what was typed before
    // the run.
    for (const QString &setting : designValues)
        QCOMPARE(this->page(page)->textForm(setting.section('=', 0, 0)), setting.section('=', 1));
}

// Runs every private slot as a test, with init and cleanup around each, and each _data slot
// feeding its test's rows.
QTEST_MAIN(ArgumentsTest)
#include "tst_arguments.moc"
