// SPDX-License-Identifier: MIT
#include "commandcatalogue.h"

#include "commands/cmdactirovanie.h"
#include "commands/cmdblancking.h"
#include "commands/cmdcancelletion.h"
#include "commands/cmdchangeadmpassword.h"
#include "commands/cmdchangekass.h"
#include "commands/cmdclosecheque.h"
#include "commands/cmdconnect.h"
#include "commands/cmdcutcheque.h"
#include "commands/cmddisconnect.h"
#include "commands/cmdgetapiversion.h"
#include "commands/cmdgetcash.h"
#include "commands/cmdgetdatetime.h"
#include "commands/cmdgetdocstatus.h"
#include "commands/cmdgeterrorstring.h"
#include "commands/cmdgetfactoryname.h"
#include "commands/cmdgetlastinn.h"
#include "commands/cmdgetnumsmen.h"
#include "commands/cmdgetoperation.h"
#include "commands/cmdgetprnstatus.h"
#include "commands/cmdgetregdata.h"
#include "commands/cmdgetresult.h"
#include "commands/cmdgetromversion.h"
#include "commands/cmdgetserialno.h"
#include "commands/cmdgetstartsmenadate.h"
#include "commands/cmdgettax.h"
#include "commands/cmdinputchequebody.h"
#include "commands/cmdisalive.h"
#include "commands/cmdisfisk.h"
#include "commands/cmdissmenaopen.h"
#include "commands/cmdlogin.h"
#include "commands/cmdprintbarcode.h"
#include "commands/cmdprintchequeheader.h"
#include "commands/cmdprinttext.h"
#include "commands/cmdprinttextbuf.h"
#include "commands/cmdrepdatesmen.h"
#include "commands/cmdrepdockpk.h"
#include "commands/cmdrepeatware.h"
#include "commands/cmdrepnumsmen.h"
#include "commands/cmdrepresultact.h"
#include "commands/cmdrepresultsmen.h"
#include "commands/cmdreptape.h"
#include "commands/cmdrequestlastanswer.h"
#include "commands/cmdsetavtpassword.h"
#include "commands/cmdsetdatetime.h"
#include "commands/cmdsetfactoryname.h"
#include "commands/cmdsetoperation.h"
#include "commands/cmdsettax.h"
#include "commands/cmdtestfr.h"

namespace {

// The one factory for every command class: each catalogue entry's make field holds create<CmdX>, a
// plain function pointer of CommandEntry::Factory's type, so the catalogue stays data. Calling it
// builds the command from the entry's description, its driver function name and the page that
// shows it.
template <class Command>
BaseCommand *create(const QString &description, const QString &functionName, CommandPage *page) {
    // Command needs a constructor taking these three arguments in this order; a class without one
    // fails to compile at the catalogue entry that names it.
    return new Command(description, functionName, page);
}

using K = ControlKind;
// Short names for the entries below. Designated initializers must name ControlEntry's members in
// their declared order (name, caption, kind, min, max, items, design, iniKey, iniReadKey, place,
// width, frame, as they are used here), or the catalogue does not compile.
constexpr Placement Beside = Placement::Beside;

// One of the eight tax ticks on ZELM_closeCheque's page. Only the first and the last carry a
// caption, their own number: tax(1) has caption "1", tax(2) to tax(7) an empty one, and tax(8) has
// "8". Each is placed Beside, in the row that the "taxNum" caption heads.
ControlEntry tax(int number) {
    // tax(3) gives "n3", and the same string is both the control's name and its INI key. Renaming
    // one renames both, so values already in the INI file under the old key would no longer be
    // read.
    const QString name = QStringLiteral("n%1").arg(number);
    const QString heading = number == 1 || number == 8 ? QString::number(number) : QString();
    return {.name = name, .caption = heading, .kind = K::Tick, .iniKey = name, .place = Beside};
}

// A value that ZELM_testFR's page shows under its caption. It is an Output with no iniKey, so
// savedControls never picks it, and nothing of it is written to or read from the INI file.
ControlEntry diagnostic(const char *name, const char *caption) {
    return {.name = name, .caption = caption, .kind = K::Output};
}

// A number of a date, in the row that the date's caption heads.
ControlEntry dateField(const char *name) { return {.name = name, .kind = K::Output, .place = Beside}; }

// A date and time in one row, day to minutes, the minutes after a ":":
// shown, or typed and kept under the given keys.
QList<ControlEntry> clock(const QStringList &names, const QStringList &keys = {}) {
    // Only keys decides whether the row is typed. names, and keys when given, must each hold at
    // least five strings in day, month, year, hour, minutes order, because the loop indexes both
    // up to 4.
    const bool typed = !keys.isEmpty();
    const QStringList captions = {"day", "month", "year", "hour", "minutes"};
    // The row opens with a Caption that has no text; every entry added after it is placed Beside.
    QList<ControlEntry> row = {{.kind = K::Caption}};
    for (int i = 0; i < 5; ++i) {
        // The ":" caption goes in just before the minutes. The row is then a blank caption, day,
        // month, year, hour, ":" and minutes: seven entries for five values.
        if (i == 4) row << ControlEntry{.caption = ":", .kind = K::Caption, .place = Beside};
        // A typed field takes at most two characters and is kept under keys[i]; a shown one gets
        // max 0 and no key, so it is never saved. For ZELM_setDateTime, i == 2 gives edtSDTYear
        // with caption "year", kind Edit, max 2 and key "newyear".
        row << ControlEntry{.name = names[i], .caption = captions[i], .kind = typed ? K::Edit : K::Output,
                            .max = typed ? 2 : 0, .iniKey = typed ? keys[i] : QString(), .place = Beside};
    }
    return row;
}

// A line of the enterprise name, typed and kept under a key, or shown.
ControlEntry nameLine(const char *name, const char *key = nullptr) {
    // Every line of a page's name, kept or shown, carries this same frame text, the blanks at both
    // ends included.
    constexpr const char *frame = " Наименование предприятия ";
    // With a key, the entry keeps ControlEntry's default kind, takes up to 35 characters and is
    // saved under the key: fName1 to fName4 on ZELM_setFactoryName's page.
    if (key) return {.name = name, .max = 35, .iniKey = key, .frame = frame};
    // Without a key, it is an Output 320 wide and is not saved, as on ZELM_getFactoryName's page.
    return {.name = name, .kind = K::Output, .width = 320, .frame = frame};
}

// The journal's reports come full or brief; the choice is not kept.
ControlEntry reportType(const char *name) {
    // A List of two items with design "0" and no iniKey, which is why savedControls leaves it out.
    // ZELM_eRepNumSmen and ZELM_eRepDateSmen use it under the names ERNSt and ERDSt.
    return {.name = name, .caption = "type", .kind = K::List, .items = {"full (0)", "brief (1)"}, .design = "0"};
}

// One of the six two-character numbers of ZELM_eRepDateSmen's start and finish dates. Each is kept
// under its own name as key (ERDSstD through ERDSfY) and placed Beside, in the row that its
// dateStart or dateFinish caption heads. The Caption entry that follows the six is placed Under
// and holds three item texts instead of a caption.
ControlEntry reportDate(const char *name) {
    return {.name = name, .max = 2, .iniKey = name, .place = Beside};
}

// Every entry in the order of the window's pages, each one written as page name, driver function,
// description, factory, controls and, optionally, the order of its INI keys. Entries with {} for
// controls, such as tsDisconnect and tsRepeatWare, have nothing to type or show. Only controls
// with an iniKey are saved and restored; Output, Banner and Caption entries here never carry one.
QList<CommandEntry> makeCatalogue() {
    // Where an entry gives iniOrder, that list decides both the order and the set of saved keys,
    // because savedControls drops any keyed control whose key is not listed. For tsCloseCheque the
    // controls come as discontPercent, n1 to n8, billnumber, summCash and so on, but they are
    // written as discontPercent, billnumber, n1 to n8, summCash and so on. edtICSWaresArtic's
    // iniKey and iniReadKey differ only in case, and IniFile matches names without regard to case.
    return {
        {"tsConnect", "ZELM_connect", "Установить соединение регистратора с COM-портом.", create<CmdConnect>,
         {
             {.name = "portNum", .caption = "port", .kind = K::Spin, .min = 1, .max = 255, .iniKey = "portNum"},
         }},
        {"tsDisconnect", "ZELM_disconnect", "Освободить порт.", create<CmdDisconnect>, {}},
        {"tsSetAvtPassword", "ZELM_setAvtPassword", "Установить пароль авторизации.", create<CmdSetAvtPassword>,
         {
             {.name = "edtAvtPassword", .caption = "password", .max = 4, .iniKey = "password"},
         }},
        {"tsGetErrorString", "ZELM_getErrorString", "Возвратить строку с описанием ошибки по коду",
         create<CmdGetErrorString>,
         {
             {.name = "errorCode", .caption = "errorCode", .kind = K::Spin, .min = 0, .max = 255, .iniKey = "errorCode"},
             {.name = "bufferLen", .caption = "bufferLen", .kind = K::Spin, .min = 2, .max = 2048, .design = "256"},
             {.name = "errorString", .caption = "errorString", .kind = K::Output},
         }},
        {"tsGetAPIVersion", "ZELM_getAPIVersion", "Получение версии API.", create<CmdGetAPIVersion>,
         {
             {.name = "edtAPIVersion", .caption = "version", .kind = K::Output},
         }},
        {"tsGetROMVersion", "ZELM_getROMVersion", "Получение версии прошивки.", create<CmdGetROMVersion>,
         {
             {.name = "edtVersion", .caption = "version", .kind = K::Output},
             {.name = "edtDateRom", .caption = "date", .kind = K::Output},
         }},
        {"tsPrintText", "ZELM_printText", "Печать строки произвольного текста.", create<CmdPrintText>,
         {
             {.name = "edtText", .caption = "text", .max = 250, .design = "Text", .iniKey = "text"},
         }},
        {"tsPrintTextBuf", "ZELM_printTextBuffer", "Вывод на печать буфера.", create<CmdPrintTextBuf>,
         {
             {.name = "edtTextBuf", .caption = "text", .max = 250, .iniKey = "textbuf"},
             {.name = "edtTextBufCount", .caption = "count", .max = 250, .iniKey = "textbufcount"},
         }},
        {"tsChangeAdmPassword", "ZELM_changeAdmPassword", "Изменение пароля администратора.",
         create<CmdChangeAdmPassword>,
         {
             {.name = "oldPassword", .caption = "oldPassword", .max = 4, .iniKey = "oldPassword"},
             {.name = "newPassword", .caption = "newPassword", .max = 4, .iniKey = "newPassword"},
         }},
        {"tsLogin", "ZELM_login", "Регистрация кассира.", create<CmdLogin>,
         {
             {.name = "edtLAdmPasswd", .caption = "admPassword", .max = 4, .iniKey = "admpassword"},
             {.name = "edtLPasswd", .caption = "password", .max = 4, .iniKey = "password"},
             {.name = "edtLName", .caption = "name", .max = 20, .iniKey = "name"},
             {.name = "edtLKassKode", .caption = "Kode", .iniKey = "kode"},
             {.name = "edtLdatetime", .caption = "datetime", .max = 10, .iniKey = "datetime"},
             {.name = "cbLChangeDate", .caption = "changeDate", .kind = K::Tick},
             {.name = "cmbLmode", .caption = "mode", .kind = K::List, .items = {"modeLogin", "modeLoginNULL"},
              .design = "0"},
         }},
        {"tsBlancking", "ZELM_blanking", "Гашение/снятие показаний.", create<CmdBlancking>,
         {
             {.name = "edtAdmPasswd", .caption = "admPassword", .max = 4, .iniKey = "admpassword"},
             {.name = "cboBlanckingMode", .caption = "mode", .kind = K::List,
              .items = {"modeBlank", "modeView", "modeBlankBrief", "modeViewBrief", "modeBlankNULL"}, .design = "0",
              .iniKey = "mode"},
         }},
        {"tsPrintChequeHeader", "ZELM_printChequeHeader", "Вывод на печать заголовка чека.",
         create<CmdPrintChequeHeader>,
         {
             {.name = "edtPCSPassword", .caption = "password", .max = 4, .iniKey = "password"},
             {.name = "cboPCSPrintDriver", .caption = "printDriver", .kind = K::List,
              .items = {"driverCheque", "driverChequeNull"}, .design = "0", .iniKey = "driver"},
             {.name = "edtPCSSection", .caption = "section", .max = 20, .iniKey = "section"},
             {.name = "edtPCSSectionKode", .caption = "kode", .iniKey = "kode"},
             {.name = "edtPCSTovCheck", .caption = "withTovCheck", .kind = K::Tick},
         },
         {"driver", "password", "kode", "section"}},
        {"tsInputChequeBody", "ZELM_inputChequeBody", "Ввод тела чека.", create<CmdInputChequeBody>,
         {
             {.name = "cboICSChequeTypes", .caption = "chequeType", .kind = K::List, .items = {"usual", "return"},
              .design = "0", .iniKey = "chequetype"},
             {.name = "edtICSOpNum", .caption = "opNum", .kind = K::Spin, .min = -10, .max = 30, .iniKey = "opnum"},
             {.name = "edtICSMarkup", .caption = "markup", .kind = K::Spin, .min = -200, .max = 200,
              .iniKey = "markup"},
             {.name = "edtICSWaresName", .caption = "waresName", .max = 30, .iniKey = "waresname"},
             {.name = "edtICSWaresCode", .caption = "waresCode", .max = 10, .iniKey = "warescode"},
             {.name = "edtICSWaresArtic", .caption = "waresArtic", .max = 20, .iniKey = "waresartic",
              .iniReadKey = "waresArtic"},
             {.name = "edtICSCost", .caption = "cost", .iniKey = "cost"},
             {.name = "edtICSUnitNumber", .caption = "unitNumber", .iniKey = "unitnumber"},
         }},
        {"tsRepeatWare", "ZELM_repeatWare", "Повтор продажи последнего товара.", create<CmdRepeatWare>, {}},
        {"tsCloseCheque", "ZELM_closeCheque", "Завершение чека.", create<CmdCloseCheque>,
         {
             {.name = "edtCCDiscontPercent", .caption = "discontPercent", .kind = K::Spin, .min = -200, .max = 200,
              .iniKey = "discontPercent"},
             {.caption = "Налоги", .kind = K::Caption},
             {.caption = "taxNum", .kind = K::Caption},
             tax(1), tax(2), tax(3), tax(4), tax(5), tax(6), tax(7), tax(8),
             {.name = "edtCCBillNumber", .caption = "billNumber", .max = 25, .iniKey = "billnumber"},
             {.name = "edtCCSummCash", .caption = "payCash", .design = "0", .iniKey = "summCash"},
             {.name = "edtCCSummCashless", .caption = "payCashless", .design = "0", .iniKey = "summCashless"},
             {.name = "edtCCSummCredit", .caption = "payCredit", .design = "0", .iniKey = "summCredit"},
             {.name = "edtCCSummContainer", .caption = "payContainer", .design = "0", .iniKey = "summContainer"},
         },
         {"discontPercent", "billnumber", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "summCash", "summCashless",
          "summCredit", "summContainer"}},
        {"tsCancelletion", "ZELM_cancellation", "Анулирование документа.", create<CmdCancelletion>, {}},
        {"tsActirovanie", "ZELM_actirovanie", "Актирование документа.", create<CmdActirovanie>,
         {
             {.name = "edtAcheck", .caption = "check", .design = "1"},
         }},
        {"tsCutCheque", "ZELM_cutCheque", "Принудительное отрезание чековой ленты.", create<CmdCutCheque>,
         {
             {.name = "cboCutModes", .caption = "cutMode", .kind = K::EditableList, .items = {"partCut", "fullCut"},
              .design = "0"},
         }},
        {"tsGetCash", "ZELM_getCash", "Получить наличность кассы", create<CmdGetCash>,
         {
             {.name = "edtCash", .caption = "cash", .kind = K::Output},
         }},
        {"tsIsFisk", "ZELM_isFisk", "Определить режим (фискальный/нефискальный)", create<CmdIsFisk>,
         {
             {.name = "lblIsFisk", .kind = K::Banner},
         }},
        {"tsIsSmenaOpen", "ZELM_isSmenaOpen", "Определить состояние - смена открыта/закрыта", create<CmdIsSmenaOpen>,
         {
             {.name = "lblIsSmenaOpen", .kind = K::Banner},
             {.name = "edtIsSmenaOpen", .caption = "Номер текущего чека:", .kind = K::Output},
         }},
        {"tsGetSerialNo", "ZELM_getSerialNo", "Считывание заводского номера.", create<CmdGetSerialNo>,
         {
             {.name = "edtGetSerialNo", .caption = "serialNo", .kind = K::Output},
         }},
        {"tsTestFR", "ZELM_testFR", "Диагностика ФР.", create<CmdTestFR>,
         {
             diagnostic("TSTtotalNumDoc", "Сквозной номер документа:"),
             diagnostic("TSTtotalNumSmen", "Сквозной номер смены:"),
             diagnostic("TSTblocking", "Код блокировок:"),
             diagnostic("TSTncheck", "Текущий номер чека:"),
             diagnostic("TSTncdz", "Кол-во законченных док-ов:"),
             diagnostic("TSTncdn", "Кол-во незаконченных док-ов:"),
             diagnostic("TSTncda", "Кол-во актированных док-ов:"),
             diagnostic("TSTncdzpd", "Кол-во законченных подкладных док-ов:"),
             diagnostic("TSTnsn", "Номер последнего снятия показаний:"),
             diagnostic("TSTnumDayResults", "Количество итогов дня в ФП:"),
             {.caption = "Дата последнего гашения:", .kind = K::Caption},
             {.name = "TSTday", .caption = "day", .kind = K::Output, .place = Beside},
             {.name = "TSTmonth", .caption = "month", .kind = K::Output, .place = Beside},
             {.name = "TSTyear", .caption = "year", .kind = K::Output, .place = Beside},
             diagnostic("TSTnumReg", "Число проведённых фискализаций:"),
             diagnostic("TSTnumLastReport", "Номер последнего фиск. отчёта:"),
         }},
        {"tsIsAlive", "ZELM_isAlive", "Получить состояние ФР", create<CmdIsAlive>,
         {
             {.name = "edtIAcmd", .caption = "cmd", .kind = K::Output},
             {.name = "edtIAprn", .caption = "prn", .kind = K::Output},
             {.name = "edtIAflags", .caption = "flags", .kind = K::Output},
         }},

        {"tsGetPrnStatus", "ZELM_getPrnStatus", "Получить состояние принтера", create<CmdGetPrnStatus>,
         {
             {.name = "gpsCMD", .caption = "cmd", .kind = K::Output},
             {.name = "gpsPRN", .caption = "prn", .kind = K::Output},
             {.name = "gpsFLAGS", .caption = "flags", .kind = K::Output},
         }},
        {"tsGetLastINN", "ZELM_getLastINN", "Получить последний ИНН", create<CmdGetLastINN>,
         {
             {.name = "edtLastINN", .caption = "lastINN", .kind = K::Output},
         }},
        {"tsGetRegData", "ZELM_getRegData", "Чтение регистрационных данных последней регистрации.",
         create<CmdGetRegData>,
         {
             {.name = "edtGRDRegNumLastBlank", .caption = "RegNumLastBlank", .kind = K::Output},
             {.caption = "RegDate", .kind = K::Caption},
             dateField("edtGRDRegD"), dateField("edtGRDRegM"), dateField("edtGRDRegY"),
             {.name = "edtGRDRegNo", .caption = "RegNo", .kind = K::Output},
             {.name = "edtGRDINN", .caption = "INN", .kind = K::Output},
             {.name = "edtGRDRcntEklzActiv", .caption = "cntEklzActiv", .kind = K::Output},
             {.name = "edtGRDREklzNum", .caption = "EklzNum", .kind = K::Output},
             {.name = "edtGRDEklzNumLastBlank", .caption = "EklzNumLastBlank", .kind = K::Output},
             {.caption = "EklzDate", .kind = K::Caption},
             dateField("edtGRDEklzD"), dateField("edtGRDEklzM"), dateField("edtGRDEklzY"),
         }},
        {"tsGetDateTime", "ZELM_getDateTime", "Получение текущей даты и времени.", create<CmdGetDateTime>,
         clock({"edtGDTDay", "edtGDTMonth", "edtGDTYear", "edtGDTHour", "edtGDTMinutes"})},
        {"tsSetDateTime", "ZELM_setDateTime", "Запись даты и времени в RTC.", create<CmdSetDateTime>,
         clock({"edtSDTDay", "edtSDTMonth", "edtSDTYear", "edtSDTHour", "edtSDTMinutes"},
               {"newday", "newmonth", "newyear", "newhour", "newminutes"})},
        {"tsSetOperation", "ZELM_setOperation", "Ввод операции.", create<CmdSetOperation>,
         {
             {.name = "edtSOpass", .caption = "admPassword", .max = 4, .iniKey = "SOpass"},
             {.name = "opNumber", .caption = "opNumber", .kind = K::Spin, .min = -10, .max = 30, .iniKey = "opNumber"},
             {.name = "operType", .caption = "operType", .kind = K::List,
              .items = {"operPut - внесение ", "operService - услуги (приход) ", "operSale - продажи",
                        "operPurchase - покупки", "operPayment - услуги (расход)"},
              .iniKey = "operType"},
             {.name = "edtOperName", .caption = "operName", .max = 19, .iniKey = "operName"},
         },
         {"opNumber", "operType", "operName", "SOpass"}},
        {"tsGetOperation", "ZELM_getOperation", "Получение операции.", create<CmdGetOperation>,
         {
             {.name = "GetOpNumber", .caption = "opNumber", .kind = K::Spin, .min = -5, .max = 30,
              .iniKey = "GetOpNumber"},
             {.caption = "operType", .kind = K::Caption},
             {.name = "GetOperTypeNum", .kind = K::Output, .place = Beside, .width = 40},
             {.name = "GetOperType", .kind = K::ListOutput,
              .items = {"operPut - внесение ", "operService - услуги (приход)", "operSale - продажи",
                        "operPurchase - покупки", "operPayment - услуги (расход)"},
              .place = Beside},
             {.name = "edtGetOperName", .caption = "operName", .kind = K::Output},
         }},
        {"tsSetTax", "ZELM_setTax", "Ввод налога.", create<CmdSetTax>,
         {
             {.name = "edtSTPassword", .caption = "admp", .max = 4, .iniKey = "password"},
             {.name = "edtSTTaxNumber", .caption = "taxNum", .kind = K::Spin, .min = -5, .max = 10,
              .iniKey = "taxNumber"},
             {.name = "edtSTTaxPercent", .caption = "taxPercent", .kind = K::Spin, .min = -10, .max = 300,
              .iniKey = "taxPercent"},
             {.name = "edtSTTaxName", .caption = "taxName", .max = 25, .iniKey = "taxname"},
         },
         {"password", "taxname", "taxNumber", "taxPercent"}},
        {"tsGetTax", "ZELM_getTax", "Получение налога.", create<CmdGetTax>,
         {
             {.name = "GetTaxNum", .caption = "taxNumber", .kind = K::Spin, .min = -5, .max = 30,
              .iniKey = "getTaxNumber"},
             {.name = "edtGetTaxPercent", .caption = "taxPercent", .kind = K::Output},
             {.name = "edtGetTaxName", .caption = "taxName", .kind = K::Output},
         }},
        {"tsGetResult", "ZELM_getResult", "Получение частного итога", create<CmdGetResult>,
         {
             {.name = "edtGetResult", .caption = "result", .kind = K::Output},
         }},
        {"tsSetFactoryName", "ZELM_setFactoryName", "Запись наименования предприятия", create<CmdSetFactoryName>,
         {
             {.name = "edtSFNadmPass", .caption = "admPass", .max = 4, .iniKey = "password"},
             nameLine("edtSFNname1", "fName1"), nameLine("edtSFNname2", "fName2"),
             nameLine("edtSFNname3", "fName3"), nameLine("edtSFNname4", "fName4"),
             {.name = "edtSFNavtPass", .caption = "avtPass", .max = 4, .design = "$$$$"},
         }},
        {"tsGetFactoryName", "ZELM_getFactoryName", "Получение наименования предприятия", create<CmdGetFactoryName>,
         {
             nameLine("edtGFNname1"), nameLine("edtGFNname2"), nameLine("edtGFNname3"), nameLine("edtGFNname4"),
         }},
        {"tsGetNumSmen", "ZELM_getNumSmen", "Получение номера смены", create<CmdGetNumSmen>,
         {
             {.name = "edtGNSnum", .caption = "num", .kind = K::Output},
         }},
        // The same description as ZELM_getDateTime's, and so the same tooltip.
        {"tsGetStartSmenaDate", "ZELM_getStartSmenaDate", "Получение текущей даты и времени.",
         create<CmdGetStartSmenaDate>,
         clock({"edtGSSDday", "edtGSSDmonth", "edtGSSDyear", "edtGSSDhour", "edtGSSDminute"})},
        {"tsGetDocStatus", "ZELM_getDocStatus", "Получение статуса документа", create<CmdGetDocStatus>,
         {
             {.name = "edtGDSstatus", .caption = "status", .kind = K::Output},
         }},
        {"tsChangeKass", "ZELM_changeKass", "Замена кассира", create<CmdChangeKass>,
         {
             {.name = "edtCKadmPass", .caption = "admPass", .max = 4, .iniKey = "CKadmPass"},
             {.name = "edtCKkassPass", .caption = "password", .max = 4, .iniKey = "CKkassPass"},
             {.name = "edtCKkassName", .caption = "kassName", .max = 20, .iniKey = "CKkassName"},
             {.name = "edtCKkassKode", .caption = "kassKode", .iniKey = "CKkode"},
         }},
        {"tseRepNumSmen", "ZELM_eRepNumSmen", "Отчет из ЭКЛЗ по номерам смен", create<CmdRepNumSmen>,
         {
             reportType("ERNSt"),
             {.name = "ERNSst", .caption = "numStart", .max = 4, .iniKey = "ERNSst"},
             {.name = "ERNSf", .caption = "numFinish", .max = 4, .iniKey = "ERNSf"},
         }},
        {"tseRepDateSmen", "ZELM_eRepDateSmen", "Отчет из ЭКЛЗ по датам", create<CmdRepDateSmen>,
         {
             reportType("ERDSt"),
             {.caption = "dateStart", .kind = K::Caption},
             reportDate("ERDSstD"), reportDate("ERDSstM"), reportDate("ERDSstY"),
             {.caption = "dateFinish", .kind = K::Caption},
             reportDate("ERDSfD"), reportDate("ERDSfM"), reportDate("ERDSfY"),
             {.kind = K::Caption, .items = {"день", "месяц", "год"}, .place = Placement::Under},
         }},
        {"tseRepResultSmen", "ZELM_eRepResultSmen", "Запрос итогов смены", create<CmdRepResultSmen>,
         {
             {.name = "ERRS", .caption = "num", .max = 4, .iniKey = "ERRS"},
         }},
        {"tseRepResultAct", "ZELM_eRepResultAct", "Запрос итогов активизации ЭКЛЗ", create<CmdRepResultAct>, {}},
        {"tseRepDocKPK", "ZELM_eRepDocKPK", "Запрос документа по номеру КПК", create<CmdRepDocKPK>,
         {
             {.name = "edtRDKPK", .caption = "doc", .max = 8, .iniKey = "RDKPK"},
         }},
        {"tseRepTape", "ZELM_eRepTape", "Запрос контрольной ленты из ЭКЛЗ", create<CmdRepTape>,
         {
             {.name = "ERT", .caption = "num", .max = 4, .iniKey = "ERT"},
         }},
        {"tsRequestLastAnswer", "ZELM_requestLastAnswer", "Запрос последнего ответа из ФР",
         create<CmdRequestLastAnswer>,
         {
             {.name = "edtRLAcnt", .caption = "cnt", .kind = K::Output},
             // Up to 255 numbers on one line.
             {.name = "edtRLA", .caption = "lastAnswer", .kind = K::Output, .width = 640},
         }},
        {"tsPrintBarCode", "ZELM_printBarCode", "Печать бар-кода", create<CmdPrintBarCode>,
         {
             {.name = "PBCtype", .caption = "type", .kind = K::EditableList,
              .items = {"UPC-A", "UPC-E", "JAN13", "JAN8", "CODE 39", "ITF", "CODABAR (NW-7)", "CODE 128"},
              .design = "4", .iniKey = "type"},
             {.name = "PBCscale", .caption = "scale", .kind = K::EditableList, .items = {"2", "3", "4"},
              .design = "0", .iniKey = "scale"},
             {.name = "PBCheight", .caption = "height", .iniKey = "height", .width = 60},
             {.name = "PBCpos", .caption = "pos", .iniKey = "pos", .width = 60},
             {.name = "PBCfont", .caption = "font", .kind = K::EditableList, .items = {"Font A", "Font B"},
              .design = "0", .iniKey = "font"},
             {.name = "PBCalign", .caption = "align", .kind = K::EditableList,
              .items = {"не печатать", "сверху", "снизу", "и сверху и снизу"}, .design = "0", .iniKey = "align"},
             {.name = "PBCcnt", .caption = "cnt", .iniKey = "cnt", .width = 60},
             {.name = "PBCdata", .caption = "data", .max = 39, .iniKey = "data"},
         },
         {"type", "scale", "height", "align", "pos", "font", "cnt", "data"}},
    };
}

} // namespace

// The catalogue is built on the first call only. A function-local static is initialised once, in a
// thread-safe way, and lives until the program ends. As long as the list is never changed,
// references to its entries and pointers to their ControlEntry items stay valid after this call
// returns, such as the pointers that CommandPage::addControl keeps.
const QList<CommandEntry> &commandCatalogue() {
    static const QList<CommandEntry> catalogue = makeCatalogue();
    return catalogue;
}
