#include "commandcatalogue.h"

#include "commands/cmdactirovanie.h"
#include "commands/cmdblancking.h"
#include "commands/cmdcancelletion.h"
#include "commands/cmdchangeadmpassword.h"
#include "commands/cmdclosecheque.h"
#include "commands/cmdconnect.h"
#include "commands/cmdcutcheque.h"
#include "commands/cmddisconnect.h"
#include "commands/cmdgetapiversion.h"
#include "commands/cmdgetcash.h"
#include "commands/cmdgeterrorstring.h"
#include "commands/cmdgetromversion.h"
#include "commands/cmdgetserialno.h"
#include "commands/cmdinputchequebody.h"
#include "commands/cmdisalive.h"
#include "commands/cmdisfisk.h"
#include "commands/cmdissmenaopen.h"
#include "commands/cmdlogin.h"
#include "commands/cmdprintchequeheader.h"
#include "commands/cmdprinttext.h"
#include "commands/cmdprinttextbuf.h"
#include "commands/cmdrepeatware.h"
#include "commands/cmdsetavtpassword.h"
#include "commands/cmdtestfr.h"
#include "commands/pendingcommand.h"

namespace {

template <class Command>
BaseCommand *create(const QString &description, const QString &functionName, CommandPage *page) {
    return new Command(description, functionName, page);
}

using K = ControlKind;
constexpr Placement Beside = Placement::Beside;

ControlEntry tax(int number) {
    const QString name = QStringLiteral("n%1").arg(number);
    const QString heading = number == 1 || number == 8 ? QString::number(number) : QString();
    return {.name = name, .caption = heading, .kind = K::Tick, .iniKey = name, .place = Beside};
}

ControlEntry diagnostic(const char *name, const char *caption) {
    return {.name = name, .caption = caption, .kind = K::Output};
}

QList<CommandEntry> makeCatalogue() {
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

        // Their pages come later; until then Start says so and calls nothing.
        {"tsGetPrnStatus", "ZELM_getPrnStatus", "Получить состояние принтера", create<PendingCommand>, {}},
        {"tsGetLastINN", "ZELM_getLastINN", "Получить последний ИНН", create<PendingCommand>, {}},
        {"tsGetRegData", "ZELM_getRegData", "Чтение регистрационных данных последней регистрации.",
         create<PendingCommand>, {}},
        {"tsGetDateTime", "ZELM_getDateTime", "Получение текущей даты и времени.", create<PendingCommand>, {}},
        {"tsSetDateTime", "ZELM_setDateTime", "Запись даты и времени в RTC.", create<PendingCommand>, {}},
        {"tsSetOperation", "ZELM_setOperation", "Ввод операции.", create<PendingCommand>, {}},
        {"tsGetOperation", "ZELM_getOperation", "Получение операции.", create<PendingCommand>, {}},
        {"tsSetTax", "ZELM_setTax", "Ввод налога.", create<PendingCommand>, {}},
        {"tsGetTax", "ZELM_getTax", "Получение налога.", create<PendingCommand>, {}},
        {"tsGetResult", "ZELM_getResult", "Получение частного итога", create<PendingCommand>, {}},
        {"tsSetFactoryName", "ZELM_setFactoryName", "Запись наименования предприятия", create<PendingCommand>, {}},
        {"tsGetFactoryName", "ZELM_getFactoryName", "Получение наименования предприятия", create<PendingCommand>, {}},
        {"tsGetNumSmen", "ZELM_getNumSmen", "Получение номера смены", create<PendingCommand>, {}},
        // The same description as ZELM_getDateTime's.
        {"tsGetStartSmenaDate", "ZELM_getStartSmenaDate", "Получение текущей даты и времени.",
         create<PendingCommand>, {}},
        {"tsGetDocStatus", "ZELM_getDocStatus", "Получение статуса документа", create<PendingCommand>, {}},
        {"tsChangeKass", "ZELM_changeKass", "Замена кассира", create<PendingCommand>, {}},
        {"tseRepNumSmen", "ZELM_eRepNumSmen", "Отчет из ЭКЛЗ по номерам смен", create<PendingCommand>, {}},
        {"tseRepDateSmen", "ZELM_eRepDateSmen", "Отчет из ЭКЛЗ по датам", create<PendingCommand>, {}},
        {"tseRepResultSmen", "ZELM_eRepResultSmen", "Запрос итогов смены", create<PendingCommand>, {}},
        {"tseRepResultAct", "ZELM_eRepResultAct", "Запрос итогов активизации ЭКЛЗ", create<PendingCommand>, {}},
        {"tseRepDocKPK", "ZELM_eRepDocKPK", "Запрос документа по номеру КПК", create<PendingCommand>, {}},
        {"tseRepTape", "ZELM_eRepTape", "Запрос контрольной ленты из ЭКЛЗ", create<PendingCommand>, {}},
        {"tsRequestLastAnswer", "ZELM_requestLastAnswer", "Запрос последнего ответа из ФР", create<PendingCommand>,
         {}},
        {"tsPrintBarCode", "ZELM_printBarCode", "Печать бар-кода", create<PendingCommand>, {}},
    };
}

} // namespace

const QList<CommandEntry> &commandCatalogue() {
    static const QList<CommandEntry> catalogue = makeCatalogue();
    return catalogue;
}
