// SPDX-License-Identifier: MIT
// The shift reports, which all need the administrator's check before them,
// and the write-off of a printed document. A closing report seals the
// shift's takings into its day record in fiscal memory and closes the
// shift; a readings report prints them and leaves the shift open.
#include "code_page.h"
#include "memory_map.h"
#include "print_layout.h"
#include "register_core.h"
#include "register_images.h"
#include "request_fields.h"

namespace emu {
namespace {

constexpr std::uint8_t kClosingMark = 0x01;
constexpr std::uint8_t kReadingsMark = 0x00;
constexpr std::size_t kDocumentNumberLength = 2;

// What a register fresh from the factory holds as its last fiscal report.
constexpr std::uint32_t kNoFiscalReport = 0xFFFF;

} // namespace

// 0x83 and 0x7A: the closing report. The register has it under two codes;
// nothing this model keeps tells them apart.
Bytes RegisterCore::closingReport(const Bytes &data) { return shiftReport(data, kClosingMark, true, false); }

// 0x62: the closing report without the shift's details.
Bytes RegisterCore::briefClosingReport(const Bytes &data) { return shiftReport(data, kClosingMark, true, true); }

// 0xA3 is two commands told apart by length: the one-byte readings report,
// and the hand-over of cashiers (staff_commands.cpp).
Bytes RegisterCore::readingsOrCashierChange(const Bytes &data) {
    return data.size() == 1 ? shiftReport(data, kReadingsMark, false, false) : changeCashier(data);
}

// 0x76: the readings report without the shift's details.
Bytes RegisterCore::briefReadings(const Bytes &data) { return shiftReport(data, kReadingsMark, false, true); }

// Every report is of the open shift: with none open there is nothing to
// report, and a register never fiscalised has no fiscal memory to close a
// shift into (164). A shift whose number has no day record to go to (0 is
// the fiscalisation's; past the last one fiscal memory is full) cannot be
// closed either.
Bytes RegisterCore::shiftReport(const Bytes &data, std::uint8_t mark, bool closes, bool brief) {
    if (data.size() != 1) return answerFrame(reply::ForbiddenCommand);
    if (data[0] != mark) return answerFrame(reply::BadParameter);
    if (receipt_.isOpen()) return answerFrame(reply::ForbiddenCommand);
    if (closes && !isFiscal()) return answerFrame(reply::NotFiscal);
    if (!shiftOpen()) return answerFrame(reply::ForbiddenCommand);
    const std::uint32_t shift = counter(wm::ShiftCounter, 2);
    if (closes && (shift < 1 || shift >= static_cast<std::uint32_t>(fm::DayRecordCount)))
        return answerFrame(reply::ForbiddenCommand);

    const RegisterTime now = clock_.now();
    const char *title = closes ? (brief ? "СОКРАЩЕННЫЙ ОТЧЕТ С ГАШЕНИЕМ" : "ОТЧЕТ С ГАШЕНИЕМ")
                               : (brief ? "СОКРАЩЕННЫЙ ОТЧЕТ БЕЗ ГАШЕНИЯ" : "ОТЧЕТ БЕЗ ГАШЕНИЯ");
    print(cp866(title));
    print(columns(cp866("СМЕНА №") + std::to_string(shift), dateTimeText(now)));
    if (!brief) {
        const Bytes start = readWorking(wm::ShiftStart, 5);
        print(columns(cp866("ОТКРЫТА"), dateTimeText(timeField(start, 0))));
        print(columns(cp866("ЧЕКОВ"), std::to_string(counter(wm::ReceiptNumber, 2))));
    }
    print(amountLine("ПРОДАЖИ", shiftTotals_.sales));
    print(amountLine("ВОЗВРАТЫ", shiftTotals_.returns));
    if (!brief) {
        print(amountLine("НАЛИЧНЫЕ ЗА СМЕНУ", shiftTotals_.cash));
        print(amountLine("В КАССЕ", drawerKopecks()));
    }
    if (closes) {
        const std::uint32_t documents = counter(wm::TotalDocuments, 4) + 1;
        print(columns(cp866("ДОК. №") + std::to_string(documents), cp866("СМЕНА ЗАКРЫТА")));
        putDayRecord(*this, static_cast<int>(shift), now.day, now.month, now.year, shiftTotals_);
        setCounter(wm::ShiftCounter, 2, shift + 1);
        setCounter(wm::ReceiptNumber, 2, 0);
        setCounter(wm::TotalDocuments, 4, documents);
        const std::uint32_t lastReport = counter(wm::LastFiscalReport, 2);
        setCounter(wm::LastFiscalReport, 2, lastReport == kNoFiscalReport ? 1 : lastReport + 1);
        shiftTotals_ = {};
    }
    printRule('=');
    return answerFrame(reply::Ok);
}

// 0x30: the act that writes off a document the register printed, by its
// number (low byte first). A number it never reached names nothing (137).
Bytes RegisterCore::writeOff(const Bytes &data) {
    if (data.size() != kDocumentNumberLength) return answerFrame(reply::ForbiddenCommand);
    if (receipt_.isOpen()) return answerFrame(reply::ForbiddenCommand);
    const std::uint32_t number = le16Field(data, 0);
    if (number == 0 || number > counter(wm::TotalDocuments, 4)) return answerFrame(reply::NoSuchDocument);
    print(cp866("АКТ СПИСАНИЯ"));
    print(columns(cp866("ДОКУМЕНТ №") + std::to_string(number), dateTimeText(clock_.now())));
    printRule('=');
    return answerFrame(reply::Ok);
}

} // namespace emu
