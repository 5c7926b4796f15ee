// SPDX-License-Identifier: MIT
#include "zelm_relog.h"

#include "framework/cp1251.h"
#include "pages/commandpage.h"
#include "pages/conversions.h"
#include "pages/pagecommand.h"

#include <array>
#include <cstring>

namespace {

using conversions::asByte;
using K = ControlKind;
// This short alias is used both in the entry tables and in the comparison inside
// diagnosticControls.
constexpr Placement Beside = Placement::Beside;

// The enterprise name's four lines, each in a field of its own.
using NameLines = std::array<const char *, 4>;

// A line of the enterprise name, typed and kept under a key, or shown.
ControlEntry nameLine(const char *name, const QString &key = {}) {
    // The typed and the shown variants carry the same frame caption, so all four lines are grouped
    // under one frame on either page.
    constexpr const char *frame = " Наименование предприятия ";
    // Given a key, the line becomes an input of up to 35 characters, kept under that key; without
    // one it is an output 320 wide.
    if (!key.isEmpty()) return {.name = name, .max = 35, .iniKey = key, .frame = frame};
    return {.name = name, .kind = K::Output, .width = 320, .frame = frame};
}

// A line of the name in its field: at most 30 bytes and the field's zero.
void putLine(char (&field)[31], const QByteArray &line) {
    // Only the bytes are copied, never the terminator, so the field must already be zeroed. A
    // 35-byte line keeps just its first 30 bytes, and the 31st byte stays the zero that ends the
    // string.
    std::memcpy(field, line.constData(), std::size_t(qMin<qsizetype>(line.size(), sizeof field - 1)));
}

namespace setFactoryName {
constexpr auto admPass = "edtSFNadmPass";
constexpr NameLines lines = {"edtSFNname1", "edtSFNname2", "edtSFNname3", "edtSFNname4"};
constexpr auto avtPass = "edtSFNavtPass";
} // namespace setFactoryName

class CmdSetFactoryName final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        using namespace setFactoryName;
        const QByteArray admPassword = page()->text(admPass);
        // Value-initialisation zeroes every byte of all four fields, which is what putLine relies
        // on for each line's terminator.
        FactoryName name{};
        putLine(name.fName1, page()->text(lines[0]));
        putLine(name.fName2, page()->text(lines[1]));
        putLine(name.fName3, page()->text(lines[2]));
        putLine(name.fName4, page()->text(lines[3]));
        const QByteArray avtPassword = page()->text(avtPass);
        // Both passwords go to the driver as C strings. Because call takes its arguments by value,
        // the record is passed as a copy.
        return call<decltype(ZELM_setFactoryName)>(admPassword.constData(), avtPassword.constData(), name);
    }
};

namespace getFactoryName {
constexpr NameLines lines = {"edtGFNname1", "edtGFNname2", "edtGFNname3", "edtGFNname4"};
} // namespace getFactoryName

class CmdGetFactoryName final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        using getFactoryName::lines;
        // The record is zeroed before the call, so on a failing status the lines shown come from
        // this zeroed state and not from leftover stack bytes.
        FactoryName name{};
        const StatusCode status = call<decltype(ZELM_getFactoryName)>(&name);
        // Each decode is bounded by the field's size, so a line the driver fills to its full width
        // with no terminator is still read only within its array.
        page()->showText(lines[0], Cp1251::decode(name.fName1, sizeof name.fName1));
        page()->showText(lines[1], Cp1251::decode(name.fName2, sizeof name.fName2));
        page()->showText(lines[2], Cp1251::decode(name.fName3, sizeof name.fName3));
        page()->showText(lines[3], Cp1251::decode(name.fName4, sizeof name.fName4));
        return status;
    }
};

namespace getRegData {
constexpr auto regNumLastBlank = "edtGRDRegNumLastBlank";
constexpr DateFields regDate = {"edtGRDRegD", "edtGRDRegM", "edtGRDRegY"};
constexpr auto regNo = "edtGRDRegNo";
constexpr auto inn = "edtGRDINN";
constexpr auto cntEklzActiv = "edtGRDRcntEklzActiv";
constexpr auto eklzNum = "edtGRDREklzNum";
constexpr auto eklzNumLastBlank = "edtGRDEklzNumLastBlank";
constexpr DateFields eklzDate = {"edtGRDEklzD", "edtGRDEklzM", "edtGRDEklzY"};
} // namespace getRegData

class CmdGetRegData final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        unsigned int regNumLastBlank = 0, eklzNumLastBlank = 0;
        DateTimeRecord regDate{}, eklzDate{};
        // The outputs start zeroed, and the buffer sizes are the lengths that the decodes below
        // are told to read.
        char regNo[16] = {}, inn[16] = {}, eklzNum[12] = {};
        unsigned char cntEklzActiv = 0;
        const StatusCode status = call<decltype(ZELM_getRegData)>(&regNumLastBlank, &regDate, regNo, inn, &cntEklzActiv,
                                                                  eklzNum, &eklzNumLastBlank, &eklzDate);
        // Unlike the polls and the clock readings, a failing status shows nothing here, so the
        // page keeps the previous reading.
        if (status != 0) return status;
        CommandPage *p = page();
        // The counters are unsigned but shown as signed 32-bit, so a value of 4294967295 appears
        // as -1.
        p->showText(getRegData::regNumLastBlank, QString::number(static_cast<qint32>(regNumLastBlank)));
        p->showText(getRegData::eklzNumLastBlank, QString::number(static_cast<qint32>(eklzNumLastBlank)));
        p->showText(getRegData::regNo, Cp1251::decode(regNo, sizeof regNo));
        p->showText(getRegData::inn, Cp1251::decode(inn, sizeof inn));
        p->showText(getRegData::eklzNum, Cp1251::decode(eklzNum, sizeof eklzNum));
        // The unsigned char is promoted and printed as a number from 0 to 255, not as a character.
        p->showText(getRegData::cntEklzActiv, QString::number(cntEklzActiv));
        p->showDate(getRegData::regDate, regDate);
        p->showDate(getRegData::eklzDate, eklzDate);
        return status;
    }
};

// A date's day, month and year side by side under one caption.
QList<ControlEntry> dateRow(const char *caption, const DateFields &fields) {
    return {
        {.caption = caption, .kind = K::Caption},
        {.name = fields.day, .kind = K::Output, .place = Beside},
        {.name = fields.month, .kind = K::Output, .place = Beside},
        {.name = fields.year, .kind = K::Output, .place = Beside},
    };
}

namespace setAvtPassword {
constexpr auto password = "edtAvtPassword";
} // namespace setAvtPassword

class CmdSetAvtPassword final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        const QByteArray password = page()->text(setAvtPassword::password);
        return call<decltype(ZELM_setAvtPassword)>(password.constData());
    }
};

namespace setTax {
constexpr auto password = "edtSTPassword";
constexpr auto number = "edtSTTaxNumber";
constexpr auto percent = "edtSTTaxPercent";
constexpr auto name = "edtSTTaxName";
} // namespace setTax

class CmdSetTax final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        const QByteArray password = page()->text(setTax::password);
        // The tax number goes to the driver through asByte as well, so the spin's lowest value,
        // -5, reaches the driver as 251.
        const int taxNumber = page()->spinValue(setTax::number);
        // The field goes to 300, past a byte: 300 reaches the driver as 44.
        const int taxPercent = page()->spinValue(setTax::percent);
        const QByteArray taxName = page()->text(setTax::name);
        return call<decltype(ZELM_setTax)>(password.constData(), asByte(taxNumber), asByte(taxPercent),
                                           taxName.constData());
    }
};

namespace getTax {
constexpr auto number = "GetTaxNum";
constexpr auto percent = "edtGetTaxPercent";
constexpr auto name = "edtGetTaxName";
} // namespace getTax

class CmdGetTax final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // The same byte conversion applies here, so a number of -1 is sent as 255.
        const int taxNumber = page()->spinValue(getTax::number);
        unsigned char taxPercent = 0;
        // The name buffer is zeroed and 19 bytes long, and exactly that size is handed to the
        // decode below.
        char taxName[19] = {};
        const StatusCode status = call<decltype(ZELM_getTax)>(asByte(taxNumber), &taxPercent, taxName);
        // The percent byte is shown as signed, so a byte of 200 appears as -56.
        page()->showText(getTax::percent, QString::number(static_cast<signed char>(taxPercent)));
        page()->showText(getTax::name, Cp1251::decode(taxName, sizeof taxName));
        return status;
    }
};

namespace isFisk {
constexpr auto mode = "lblIsFisk";
} // namespace isFisk

class CmdIsFisk final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // The banner is set to non-fiscal first, so it keeps that text whenever the call leaves
        // the flag at 0, a failing call included.
        page()->showText(isFisk::mode, QStringLiteral("НЕ фискальный режим"));
        unsigned char flag = 0;
        const StatusCode status = call<decltype(ZELM_isFisk)>(&flag);
        // Any non-zero flag counts as fiscal mode.
        if (flag != 0) page()->showText(isFisk::mode, QStringLiteral("Фискальный режим"));
        return status;
    }
};

namespace isSmenaOpen {
constexpr auto state = "lblIsSmenaOpen";
constexpr auto cheque = "edtIsSmenaOpen";
} // namespace isSmenaOpen

class CmdIsSmenaOpen final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // As with the fiscal flag, the page reads "closed" unless the driver reports a non-zero
        // value.
        page()->showText(isSmenaOpen::state, QStringLiteral("Смена ЗАКРЫТА"));
        unsigned int isOpen = 0;
        const StatusCode status = call<decltype(ZELM_isSmenaOpen)>(&isOpen);
        // A closed shift has no current receipt: the number of the last open
        // one stays on the page.
        if (isOpen != 0) {
            page()->showText(isSmenaOpen::state, QStringLiteral("Смена ОТКРЫТА"));
            // The same word that reports an open shift is shown as the current receipt number, as
            // a signed 32-bit value.
            page()->showText(isSmenaOpen::cheque, QString::number(static_cast<qint32>(isOpen)));
        }
        return status;
    }
};

namespace testFR {
// The record's fields in order, with the output each goes to; the date of
// the last shift report stands in one row under a caption of its own.
struct Output {
    const char *name;
    const char *caption;
    // A pointer to an int member of DiagnosticRecord, so the same table drives both the reading in
    // CmdTestFR and the layout in diagnosticControls.
    int DiagnosticRecord::*value;
    // Entries default to a row of their own; only the three parts of the date sit beside one
    // another.
    Placement place = Placement::Row;
};
constexpr auto lastReportDate = "Дата последнего гашения:";
// The table's order is the page's order. The three Beside entries must stay next to each other, or
// diagnosticControls would insert the date caption more than once.
constexpr Output outputs[] = {
    {"TSTtotalNumDoc", "Сквозной номер документа:", &DiagnosticRecord::totalNumDoc},
    {"TSTtotalNumSmen", "Сквозной номер смены:", &DiagnosticRecord::totalNumSmen},
    {"TSTblocking", "Код блокировок:", &DiagnosticRecord::blocking},
    {"TSTncheck", "Текущий номер чека:", &DiagnosticRecord::ncheck},
    {"TSTncdz", "Кол-во законченных док-ов:", &DiagnosticRecord::ncdz},
    {"TSTncdn", "Кол-во незаконченных док-ов:", &DiagnosticRecord::ncdn},
    {"TSTncda", "Кол-во актированных док-ов:", &DiagnosticRecord::ncda},
    {"TSTncdzpd", "Кол-во законченных подкладных док-ов:", &DiagnosticRecord::ncdzpd},
    {"TSTnsn", "Номер последнего снятия показаний:", &DiagnosticRecord::nsn},
    {"TSTnumDayResults", "Количество итогов дня в ФП:", &DiagnosticRecord::numDayResults},
    {"TSTday", "day", &DiagnosticRecord::day, Beside},
    {"TSTmonth", "month", &DiagnosticRecord::month, Beside},
    {"TSTyear", "year", &DiagnosticRecord::year, Beside},
    {"TSTnumReg", "Число проведённых фискализаций:", &DiagnosticRecord::numReg},
    {"TSTnumLastReport", "Номер последнего фиск. отчёта:", &DiagnosticRecord::numLastReport},
};
} // namespace testFR

class CmdTestFR final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        DiagnosticRecord record{};
        const StatusCode status = call<decltype(ZELM_testFR)>(&record);
        // Fields are written only on status 0; otherwise the page keeps whatever it showed before.
        if (status == 0)
            for (const testFR::Output &output : testFR::outputs)
                page()->showText(output.name, QString::number(static_cast<quint32>(record.*output.value)));
        return status;
    }
};

QList<ControlEntry> diagnosticControls() {
    QList<ControlEntry> controls;
    Placement previous = Placement::Row;
    for (const testFR::Output &output : testFR::outputs) {
        // The caption is inserted only where a Beside run begins. For day, the previous entry is
        // Row, so the caption is added; for month and year, the previous entry is Beside, so none
        // is. With a single run, the caption appears once.
        if (output.place == Beside && previous != Beside)
            controls << ControlEntry{.caption = testFR::lastReportDate, .kind = K::Caption};
        controls << ControlEntry{
            .name = output.name, .caption = output.caption, .kind = K::Output, .place = output.place};
        previous = output.place;
    }
    return controls;
}

// A date and time in one row, day to minutes, the minutes after a ":":
// shown, or typed and kept under the given keys.
QList<ControlEntry> clock(const DateFields &fields, const QStringList &keys = {}) {
    // When keys are given, all five are needed, because keys[i] is read for each i from 0 to 4.
    const bool typed = !keys.isEmpty();
    const std::array<const char *, 5> names = {fields.day, fields.month, fields.year, fields.hour, fields.minute};
    const std::array<const char *, 5> captions = {"day", "month", "year", "hour", "minutes"};
    // The row opens with a caption that has no text, and every later entry is placed beside it.
    QList<ControlEntry> row = {{.kind = K::Caption}};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A ":" caption goes in just before the minutes, giving seven entries: blank caption, day,
        // month, year, hour, ":", minutes.
        if (i == 4) row << ControlEntry{.caption = ":", .kind = K::Caption, .place = Beside};
        row << ControlEntry{.name = names[i],
                            .caption = captions[i],
                            .kind = typed ? K::Edit : K::Output,
                            .max = typed ? 2 : 0,
                            .iniKey = typed ? keys[qsizetype(i)] : QString(),
                            .place = Beside};
    }
    return row;
}

namespace getDateTime {
constexpr DateFields now = {"edtGDTDay", "edtGDTMonth", "edtGDTYear", "edtGDTHour", "edtGDTMinutes"};
} // namespace getDateTime

namespace getStartSmenaDate {
constexpr DateFields start = {"edtGSSDday", "edtGSSDmonth", "edtGSSDyear", "edtGSSDhour", "edtGSSDminute"};
} // namespace getStartSmenaDate

// The clock now and at the shift's start are read alike, and shown
// whatever the status.
template <typename Read, const DateFields &fields>
class ClockReading final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // The date is zeroed, so a failing call shows the zeroed values rather than stack
        // leftovers.
        DateTimeRecord date{};
        const StatusCode status = call<Read>(&date);
        page()->showDate(fields, date);
        return status;
    }
};

using CmdGetDateTime = ClockReading<decltype(ZELM_getDateTime), getDateTime::now>;
using CmdGetStartSmenaDate = ClockReading<decltype(ZELM_getStartSmenaDate), getStartSmenaDate::start>;

namespace setDateTime {
constexpr DateFields newTime = {"edtSDTDay", "edtSDTMonth", "edtSDTYear", "edtSDTHour", "edtSDTMinutes"};
} // namespace setDateTime

class CmdSetDateTime final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        using setDateTime::newTime;
        // Any field of the record not set below stays zero.
        DateTimeRecord time{};
        // Each of the five fields must be a whole number; a field that is not a number stops the
        // command before the driver is called.
        time.day = page()->strictInteger(newTime.day);
        time.month = page()->strictInteger(newTime.month);
        time.year = page()->strictInteger(newTime.year);
        time.hour = page()->strictInteger(newTime.hour);
        time.minute = page()->strictInteger(newTime.minute);
        return call<decltype(ZELM_setDateTime)>(&time);
    }
};

} // namespace

CommandEntry setFactoryNameEntry() {
    using namespace setFactoryName;
    return {"tsSetFactoryName",
            "ZELM_setFactoryName",
            "Запись наименования предприятия",
            create<CmdSetFactoryName>,
            {
                {.name = admPass, .caption = "admPass", .max = 4, .iniKey = "password"},
                nameLine(lines[0], "fName1"),
                nameLine(lines[1], "fName2"),
                nameLine(lines[2], "fName3"),
                nameLine(lines[3], "fName4"),
                {.name = avtPass, .caption = "avtPass", .max = 4, .design = "$$$$"},
            }};
}

CommandEntry getFactoryNameEntry() {
    using getFactoryName::lines;
    return {"tsGetFactoryName",
            "ZELM_getFactoryName",
            "Получение наименования предприятия",
            create<CmdGetFactoryName>,
            {nameLine(lines[0]), nameLine(lines[1]), nameLine(lines[2]), nameLine(lines[3])}};
}

CommandEntry getRegDataEntry() {
    using namespace getRegData;
    // The control lists are concatenated so that each date row falls directly after the counter it
    // belongs with.
    return {"tsGetRegData", "ZELM_getRegData", "Чтение регистрационных данных последней регистрации.",
            create<CmdGetRegData>,
            QList<ControlEntry>{
                {.name = regNumLastBlank, .caption = "RegNumLastBlank", .kind = K::Output},
            } + dateRow("RegDate", regDate) +
                QList<ControlEntry>{
                    {.name = regNo, .caption = "RegNo", .kind = K::Output},
                    {.name = inn, .caption = "INN", .kind = K::Output},
                    {.name = cntEklzActiv, .caption = "cntEklzActiv", .kind = K::Output},
                    {.name = eklzNum, .caption = "EklzNum", .kind = K::Output},
                    {.name = eklzNumLastBlank, .caption = "EklzNumLastBlank", .kind = K::Output},
                } +
                dateRow("EklzDate", eklzDate)};
}

CommandEntry setAvtPasswordEntry() {
    return {"tsSetAvtPassword",
            "ZELM_setAvtPassword",
            "Установить пароль авторизации.",
            create<CmdSetAvtPassword>,
            {
                {.name = setAvtPassword::password, .caption = "password", .max = 4, .iniKey = "password"},
            }};
}

CommandEntry setTaxEntry() {
    return {
        "tsSetTax",
        "ZELM_setTax",
        "Ввод налога.",
        create<CmdSetTax>,
        {
            {.name = setTax::password, .caption = "admp", .max = 4, .iniKey = "password"},
            {.name = setTax::number, .caption = "taxNum", .kind = K::Spin, .min = -5, .max = 10, .iniKey = "taxNumber"},
            {.name = setTax::percent,
             .caption = "taxPercent",
             .kind = K::Spin,
             .min = -10,
             .max = 300,
             .iniKey = "taxPercent"},
            {.name = setTax::name, .caption = "taxName", .max = 25, .iniKey = "taxname"},
        },
        {"password", "taxname", "taxNumber", "taxPercent"}};
}

CommandEntry getTaxEntry() {
    return {"tsGetTax",
            "ZELM_getTax",
            "Получение налога.",
            create<CmdGetTax>,
            {
                {.name = getTax::number,
                 .caption = "taxNumber",
                 .kind = K::Spin,
                 .min = -5,
                 .max = 30,
                 .iniKey = "getTaxNumber"},
                {.name = getTax::percent, .caption = "taxPercent", .kind = K::Output},
                {.name = getTax::name, .caption = "taxName", .kind = K::Output},
            }};
}

CommandEntry isFiskEntry() {
    return {"tsIsFisk",
            "ZELM_isFisk",
            "Определить режим (фискальный/нефискальный)",
            create<CmdIsFisk>,
            {
                {.name = isFisk::mode, .kind = K::Banner},
            }};
}

CommandEntry isSmenaOpenEntry() {
    return {"tsIsSmenaOpen",
            "ZELM_isSmenaOpen",
            "Определить состояние - смена открыта/закрыта",
            create<CmdIsSmenaOpen>,
            {
                {.name = isSmenaOpen::state, .kind = K::Banner},
                {.name = isSmenaOpen::cheque, .caption = "Номер текущего чека:", .kind = K::Output},
            }};
}

CommandEntry testFREntry() {
    // The controls come from the same testFR table that CmdTestFR reads, so the page's outputs and
    // the values written always line up.
    return {"tsTestFR", "ZELM_testFR", "Диагностика ФР.", create<CmdTestFR>, diagnosticControls()};
}

CommandEntry getDateTimeEntry() {
    return {"tsGetDateTime", "ZELM_getDateTime", "Получение текущей даты и времени.", create<CmdGetDateTime>,
            clock(getDateTime::now)};
}

// The same description as ZELM_getDateTime's, and so the same tooltip.
CommandEntry getStartSmenaDateEntry() {
    return {"tsGetStartSmenaDate", "ZELM_getStartSmenaDate", "Получение текущей даты и времени.",
            create<CmdGetStartSmenaDate>, clock(getStartSmenaDate::start)};
}

CommandEntry setDateTimeEntry() {
    return {"tsSetDateTime", "ZELM_setDateTime", "Запись даты и времени в RTC.", create<CmdSetDateTime>,
            clock(setDateTime::newTime, {"newday", "newmonth", "newyear", "newhour", "newminutes"})};
}
