// SPDX-License-Identifier: MIT
#include "zelm_misc.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"
#include "pages/pagecommand.h"

namespace {

using conversions::asByte;
using K = ControlKind;

namespace getNumSmen {
// Each command's control names live in a namespace named after it. The page looks controls up by
// these strings when reading or showing values.
constexpr auto num = "edtGNSnum";
} // namespace getNumSmen

namespace getDocStatus {
constexpr auto status = "edtGDSstatus";
} // namespace getDocStatus

// The shift's number and the document's status are one 32-bit number
// each, shown in signed decimal whatever the status.
template <typename Read, const char *const &output>
class NumberReading final : public PageCommand {
    using PageCommand::PageCommand;

    // One template serves both readings: Read is the driver function's type and output is a
    // reference to one of the name constants, so each alias below fixes its driver call and its
    // control at compile time.
    quint8 internalCommand() override {
        unsigned int number = 0;
        const StatusCode status = call<Read>(&number);
        // The cast reinterprets the 32 bits as signed, so 4294967295 is shown as -1, while 5 is
        // shown as 5.
        page()->showText(output, QString::number(static_cast<qint32>(number)));
        return status;
    }
};

using CmdGetNumSmen = NumberReading<decltype(ZELM_getNumSmen), getNumSmen::num>;
using CmdGetDocStatus = NumberReading<decltype(ZELM_getDocStatus), getDocStatus::status>;

// The journal's reports come full or brief; the choice is not kept.
ControlEntry reportType(const char *name) {
    // Both journal reports build their type list here, so the items and their values 0 and 1 stay
    // the same for each report.
    return {
        .name = name, .caption = "type", .kind = K::List, .items = {{"full (0)", 0}, {"brief (1)", 1}}, .design = "0"};
}

namespace eRepNumSmen {
constexpr auto type = "ERNSt";
constexpr auto numStart = "ERNSst";
constexpr auto numFinish = "ERNSf";
} // namespace eRepNumSmen

class CmdRepNumSmen final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        const int type = page()->listValue(eRepNumSmen::type);
        // Start and finish are read leniently as ints and then reinterpreted as unsigned, so a
        // typed -1 reaches the driver as 4294967295. Each field allows four characters.
        const int numStart = page()->lenientInteger(eRepNumSmen::numStart);
        const int numFinish = page()->lenientInteger(eRepNumSmen::numFinish);
        // The type is the list's chosen value, passed through asByte with the two shift numbers.
        return call<decltype(ZELM_eRepNumSmen)>(asByte(type), static_cast<unsigned int>(numStart),
                                                static_cast<unsigned int>(numFinish));
    }
};

namespace eRepDateSmen {
constexpr auto type = "ERDSt";
constexpr DateFields dateStart = {"ERDSstD", "ERDSstM", "ERDSstY"};
constexpr DateFields dateFinish = {"ERDSfD", "ERDSfM", "ERDSfY"};
} // namespace eRepDateSmen

// A report's date as typed, each number read leniently; no time of day.
DateTimeRecord reportDate(const CommandPage &page, const DateFields &fields) {
    // The record is value-initialised, so any fields other than day, month and year stay zero.
    DateTimeRecord date{};
    // Each part comes from its own two-character field and is stored as typed. A year entered as
    // 24, for example, is passed on as 24, not widened.
    date.day = page.lenientInteger(fields.day);
    date.month = page.lenientInteger(fields.month);
    date.year = page.lenientInteger(fields.year);
    return date;
}

// A report's day, month and year in one row, each kept under its own name.
QList<ControlEntry> reportDateRow(const char *caption, const DateFields &fields) {
    // The row opens with a caption, then adds the day, month and year fields in that order, each
    // placed beside the one before.
    QList<ControlEntry> row = {{.caption = caption, .kind = K::Caption}};
    for (const char *name : {fields.day, fields.month, fields.year})
        row << ControlEntry{.name = name, .max = 2, .iniKey = name, .place = Placement::Beside};
    return row;
}

class CmdRepDateSmen final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        const int type = page()->listValue(eRepDateSmen::type);
        const DateTimeRecord start = reportDate(*page(), eRepDateSmen::dateStart);
        const DateTimeRecord finish = reportDate(*page(), eRepDateSmen::dateFinish);
        // The type byte and both date records go straight to the driver. The two dates are not
        // compared or ordered here.
        return call<decltype(ZELM_eRepDateSmen)>(asByte(type), start, finish);
    }
};

namespace eRepResultSmen {
constexpr auto num = "ERRS";
} // namespace eRepResultSmen

class CmdRepResultSmen final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // A negative entry is reinterpreted as a large unsigned number when it is passed to the
        // driver.
        const int num = page()->lenientInteger(eRepResultSmen::num);
        return call<decltype(ZELM_eRepResultSmen)>(static_cast<unsigned int>(num));
    }
};

class CmdRepResultAct final : public PageCommand {
    using PageCommand::PageCommand;

    // Reads no fields, and the driver's status is the only result.
    quint8 internalCommand() override { return call<decltype(ZELM_eRepResultAct)>(); }
};

namespace eRepDocKPK {
constexpr auto doc = "edtRDKPK";
} // namespace eRepDocKPK

class CmdRepDocKPK final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        const int doc = page()->lenientInteger(eRepDocKPK::doc);
        // The document number is passed as the int read from the field, with no cast here, unlike
        // the unsigned casts in the other reports. Its field allows eight characters.
        return call<decltype(ZELM_eRepDocKPK)>(doc);
    }
};

namespace eRepTape {
constexpr auto num = "ERT";
} // namespace eRepTape

class CmdRepTape final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        const int num = page()->lenientInteger(eRepTape::num);
        // As with the other report numbers, a negative entry is reinterpreted as unsigned before
        // it is passed.
        return call<decltype(ZELM_eRepTape)>(static_cast<unsigned int>(num));
    }
};

namespace requestLastAnswer {
constexpr auto count = "edtRLAcnt";
constexpr auto answer = "edtRLA";
} // namespace requestLastAnswer

class CmdRequestLastAnswer final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        unsigned char count = 0;
        // count tells how many bytes of answer are valid. It is an unsigned char, so it names at
        // most 255 of the buffer's 261 bytes.
        unsigned char answer[261] = {};
        const StatusCode status = call<decltype(ZELM_requestLastAnswer)>(&count, answer);
        QString bytes;
        // Each valid byte is written in decimal followed by a space. Bytes 6 and 21, for example,
        // give "6 21 ", and bytes past count are ignored.
        for (int i = 0; i < count; ++i) bytes += QString::number(answer[i]) + ' ';
        // Both outputs are filled whatever the status. With a count of 0 the answer line is empty.
        page()->showText(requestLastAnswer::count, QString::number(count));
        page()->showText(requestLastAnswer::answer, bytes);
        return status;
    }
};

namespace printBarCode {
constexpr auto type = "PBCtype";
constexpr auto scale = "PBCscale";
constexpr auto height = "PBCheight";
constexpr auto pos = "PBCpos";
constexpr auto font = "PBCfont";
constexpr auto align = "PBCalign";
constexpr auto cnt = "PBCcnt";
constexpr auto data = "PBCdata";
} // namespace printBarCode

class CmdPrintBarCode final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        using namespace printBarCode;
        // List fields give their chosen item's value, or the noItem value when no item matches.
        // Height, position and count are read as strict integers, and every value goes through
        // asByte.
        const int typeValue = page()->listValue(type);
        const int scaleValue = page()->listValue(scale);
        const int heightValue = page()->strictInteger(height);
        const int posValue = page()->strictInteger(pos);
        const int fontValue = page()->listValue(font);
        const int alignValue = page()->listValue(align);
        const int cntValue = page()->strictInteger(cnt);
        // text is kept alive until the call returns, so the pointer passed as unsigned chars stays
        // valid. The data field allows 39 characters.
        const QByteArray text = page()->text(data);
        // The argument order is type, scale, height, position, font, align, count and data, which
        // differs from the key order in the entry.
        return call<decltype(ZELM_printBarCode)>(
            asByte(typeValue), asByte(scaleValue), asByte(heightValue), asByte(posValue), asByte(fontValue),
            asByte(alignValue), asByte(cntValue), reinterpret_cast<const unsigned char *>(text.constData()));
    }
};

} // namespace

// The output holds the shift number as a signed decimal, whatever status the call returns.
CommandEntry getNumSmenEntry() {
    return {"tsGetNumSmen",
            "ZELM_getNumSmen",
            "Получение номера смены",
            create<CmdGetNumSmen>,
            {
                {.name = getNumSmen::num, .caption = "num", .kind = K::Output},
            }};
}

CommandEntry getDocStatusEntry() {
    return {"tsGetDocStatus",
            "ZELM_getDocStatus",
            "Получение статуса документа",
            create<CmdGetDocStatus>,
            {
                {.name = getDocStatus::status, .caption = "status", .kind = K::Output},
            }};
}

CommandEntry eRepNumSmenEntry() {
    using namespace eRepNumSmen;
    return {"tseRepNumSmen",
            "ZELM_eRepNumSmen",
            "Отчет из ЭКЛЗ по номерам смен",
            create<CmdRepNumSmen>,
            {
                reportType(type),
                {.name = numStart, .caption = "numStart", .max = 4, .iniKey = "ERNSst"},
                {.name = numFinish, .caption = "numFinish", .max = 4, .iniKey = "ERNSf"},
            }};
}

CommandEntry eRepDateSmenEntry() {
    using namespace eRepDateSmen;
    // The controls are joined list by list: the type list, the start row, the finish row, then one
    // caption naming day, month and year, placed under them.
    return {"tseRepDateSmen", "ZELM_eRepDateSmen", "Отчет из ЭКЛЗ по датам", create<CmdRepDateSmen>,
            QList<ControlEntry>{reportType(type)} + reportDateRow("dateStart", dateStart) +
                reportDateRow("dateFinish", dateFinish) +
                QList<ControlEntry>{
                    {.kind = K::Caption, .words = {"день", "месяц", "год"}, .place = Placement::Under},
                }};
}

CommandEntry eRepResultSmenEntry() {
    return {"tseRepResultSmen",
            "ZELM_eRepResultSmen",
            "Запрос итогов смены",
            create<CmdRepResultSmen>,
            {
                {.name = eRepResultSmen::num, .caption = "num", .max = 4, .iniKey = "ERRS"},
            }};
}

CommandEntry eRepResultActEntry() {
    return {"tseRepResultAct", "ZELM_eRepResultAct", "Запрос итогов активизации ЭКЛЗ", create<CmdRepResultAct>, {}};
}

CommandEntry eRepDocKPKEntry() {
    // The document number field takes eight characters, while the shift number fields take four.
    return {"tseRepDocKPK",
            "ZELM_eRepDocKPK",
            "Запрос документа по номеру КПК",
            create<CmdRepDocKPK>,
            {
                {.name = eRepDocKPK::doc, .caption = "doc", .max = 8, .iniKey = "RDKPK"},
            }};
}

CommandEntry eRepTapeEntry() {
    return {"tseRepTape",
            "ZELM_eRepTape",
            "Запрос контрольной ленты из ЭКЛЗ",
            create<CmdRepTape>,
            {
                {.name = eRepTape::num, .caption = "num", .max = 4, .iniKey = "ERT"},
            }};
}

CommandEntry requestLastAnswerEntry() {
    return {"tsRequestLastAnswer",
            "ZELM_requestLastAnswer",
            "Запрос последнего ответа из ФР",
            create<CmdRequestLastAnswer>,
            {
                {.name = requestLastAnswer::count, .caption = "cnt", .kind = K::Output},
                // Up to 255 numbers on one line.
                {.name = requestLastAnswer::answer, .caption = "lastAnswer", .kind = K::Output, .width = 640},
            }};
}

CommandEntry printBarCodeEntry() {
    using namespace printBarCode;
    // The final list names the ini keys in an order of its own, with align placed before pos and
    // font.
    return {"tsPrintBarCode",
            "ZELM_printBarCode",
            "Печать бар-кода",
            create<CmdPrintBarCode>,
            {
                {.name = type,
                 .caption = "type",
                 .kind = K::EditableList,
                 .items = {{"UPC-A", 0},
                           {"UPC-E", 1},
                           {"JAN13", 2},
                           {"JAN8", 3},
                           {"CODE 39", 4},
                           {"ITF", 5},
                           {"CODABAR (NW-7)", 6},
                           {"CODE 128", 7}},
                 .design = "4",
                 .iniKey = "type"},
                // With no item the scale goes out as 1, one below the
                // smallest, and the driver judges it.
                {.name = scale,
                 .caption = "scale",
                 .kind = K::EditableList,
                 .items = {{"2", 2}, {"3", 3}, {"4", 4}},
                 .noItem = 1,
                 .design = "0",
                 .iniKey = "scale"},
                {.name = height, .caption = "height", .iniKey = "height", .width = 60},
                {.name = pos, .caption = "pos", .iniKey = "pos", .width = 60},
                {.name = font,
                 .caption = "font",
                 .kind = K::EditableList,
                 .items = {{"Font A", 0}, {"Font B", 1}},
                 .design = "0",
                 .iniKey = "font"},
                {.name = align,
                 .caption = "align",
                 .kind = K::EditableList,
                 .items = {{"не печатать", 0}, {"сверху", 1}, {"снизу", 2}, {"и сверху и снизу", 3}},
                 .design = "0",
                 .iniKey = "align"},
                {.name = cnt, .caption = "cnt", .iniKey = "cnt", .width = 60},
                {.name = data, .caption = "data", .max = 39, .iniKey = "data"},
            },
            {"type", "scale", "height", "align", "pos", "font", "cnt", "data"}};
}
