// SPDX-License-Identifier: MIT
// Command 0x52: the reports of the electronic control journal, by
// sub-command. Numbers and dates travel in packed decimal, most significant
// digits first. The journal keeps no more of a shift than its day record,
// so its reports print what the day records hold; a shift not closed yet
// has none and the report says so.
#include "code_page.h"
#include "memory_map.h"
#include "print_layout.h"
#include "register_core.h"
#include "register_images.h"
#include "request_fields.h"

#include <algorithm>
#include <tuple>

namespace emu {
namespace {

constexpr std::uint8_t kTapeOfShift = 0xA0;
constexpr std::uint8_t kDocument = 0xA1;
constexpr std::uint8_t kRange = 0xA2;
constexpr std::uint8_t kShiftTotals = 0xA3;
constexpr std::uint8_t kActivationTotals = 0xA4;

// Report codes of kRange; the odd code of each pair is the brief form.
constexpr std::uint8_t kByDates = 0x04;
constexpr std::uint8_t kByDatesBrief = 0x05;
constexpr std::uint8_t kByShifts = 0x06;
constexpr std::uint8_t kByShiftsBrief = 0x07;

struct Date {
    int year, month, day;
    auto operator<=>(const Date &) const = default;
};

// What a request asks for, once its data has been read and found sound.
struct Query {
    std::uint8_t subCommand = 0;
    bool byDates = false;
    bool brief = false;
    std::uint32_t first = 0, last = 0; // shift numbers, or the document's number in `first`
    Date from{}, to{};
};

std::optional<Date> dateField(const Bytes &data, std::size_t offset) {
    const auto year = bcdField(data, offset, 1);
    const auto month = bcdField(data, offset + 1, 1);
    const auto day = bcdField(data, offset + 2, 1);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    return Date{static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day)};
}

// Shift 0 is no shift: day record 0 is the fiscalisation's.
std::optional<std::uint32_t> shiftField(const Bytes &data, std::size_t offset) {
    const auto shift = bcdField(data, offset, 2);
    if (!shift || *shift == 0) return std::nullopt;
    return shift;
}

// The query in `data` (sub-command first); nullopt for any flaw in it.
std::optional<Query> readQuery(const Bytes &data) {
    Query q;
    q.subCommand = data[0];
    const std::size_t length = data.size() - 1;
    switch (q.subCommand) {
    case kTapeOfShift:
    case kShiftTotals: {
        const auto shift = length == 2 ? shiftField(data, 1) : std::nullopt;
        if (!shift) return std::nullopt;
        q.first = q.last = *shift;
        return q;
    }
    case kDocument: {
        const auto number = length == 4 ? bcdField(data, 1, 4) : std::nullopt;
        if (!number || *number == 0) return std::nullopt;
        q.first = *number;
        return q;
    }
    case kRange: {
        if (length < 1) return std::nullopt;
        const std::uint8_t code = data[1];
        q.brief = code == kByDatesBrief || code == kByShiftsBrief;
        if (code == kByDates || code == kByDatesBrief) {
            const auto from = length == 7 ? dateField(data, 2) : std::nullopt;
            const auto to = length == 7 ? dateField(data, 5) : std::nullopt;
            if (!from || !to || *to < *from) return std::nullopt;
            q.byDates = true;
            q.from = *from;
            q.to = *to;
            return q;
        }
        if (code == kByShifts || code == kByShiftsBrief) {
            const auto first = length == 5 ? shiftField(data, 2) : std::nullopt;
            const auto last = length == 5 ? shiftField(data, 4) : std::nullopt;
            if (!first || !last || *last < *first) return std::nullopt;
            q.first = *first;
            q.last = *last;
            return q;
        }
        return std::nullopt;
    }
    case kActivationTotals:
        if (length != 0) return std::nullopt;
        return q;
    default: return std::nullopt;
    }
}

std::string shiftLabel(std::uint32_t shift) { return cp866("СМЕНА №") + std::to_string(shift); }

} // namespace

bool RegisterCore::hasJournal() const {
    for (int k = 0; k < fm::RegistrationCount; ++k)
        for (int j = 0; j < fm::ActivationCount; ++j)
            if (frameIsSound(readFiscal(fm::activation(k, j), fm::ActivationLength))) return true;
    return false;
}

// Any flaw in the request is a bad parameter (161), save a request without
// even a sub-command. A register whose journal was never activated has no
// journal to report from (166).
Bytes RegisterCore::journalReport(const Bytes &data) {
    if (data.empty()) return answerFrame(reply::ForbiddenCommand);
    const std::optional<Query> query = readQuery(data);
    if (!query) return answerFrame(reply::BadParameter);
    if (receipt_.isOpen()) return answerFrame(reply::ForbiddenCommand);
    if (!hasJournal()) return answerFrame(reply::NoJournal);

    // Closed shifts have day records 1 to the open (or next) shift's number less one.
    const std::uint32_t nextShift = counter(wm::ShiftCounter, 2);
    const auto closedShifts = [&](std::uint32_t first, std::uint32_t last) {
        std::vector<DayRecord> records;
        const std::uint32_t end =
            std::min({last, nextShift == 0 ? 0 : nextShift - 1, static_cast<std::uint32_t>(fm::DayRecordCount - 1)});
        for (std::uint32_t shift = first; shift <= end; ++shift)
            if (const auto record = readDayRecord(*this, static_cast<int>(shift))) records.push_back(*record);
        return records;
    };
    const auto printTotals = [&](const ShiftTotals &totals) {
        print(amountLine("ПРОДАЖИ", totals.sales));
        print(amountLine("ВОЗВРАТЫ", totals.returns));
        print(amountLine("НАЛИЧНЫЕ", totals.cash));
    };
    const auto sum = [](const std::vector<DayRecord> &records) {
        ShiftTotals total;
        for (const DayRecord &r : records) {
            total.sales += r.totals.sales;
            total.returns += r.totals.returns;
            total.cash += r.totals.cash;
        }
        return total;
    };

    switch (query->subCommand) {
    case kTapeOfShift:
    case kShiftTotals: {
        print(cp866(query->subCommand == kTapeOfShift ? "КОНТРОЛЬНАЯ ЛЕНТА" : "ИТОГИ СМЕНЫ"));
        const std::vector<DayRecord> records = closedShifts(query->first, query->first);
        if (records.empty()) {
            print(columns(shiftLabel(query->first), cp866("НЕ ЗАКРЫТА")));
        } else {
            const DayRecord &r = records.front();
            print(columns(shiftLabel(query->first), cp866("ЗАКРЫТА ") + dateText(r.day, r.month, r.year)));
            printTotals(r.totals);
        }
        break;
    }
    case kDocument:
        print(cp866("ДОКУМЕНТ ПО НОМЕРУ"));
        print(columns(cp866("ДОКУМЕНТ №") + std::to_string(query->first),
                      cp866(query->first <= counter(wm::TotalDocuments, 4) ? "ЕСТЬ" : "НЕТ В ЖУРНАЛЕ")));
        break;
    case kRange: {
        std::vector<DayRecord> records;
        if (query->byDates) {
            print(cp866(query->brief ? "СОКРАЩЕННЫЙ ОТЧЕТ ПО ДАТАМ" : "ОТЧЕТ ПО ДАТАМ"));
            print(cp866("С ") + dateText(query->from.day, query->from.month, query->from.year) + cp866(" ПО ") +
                  dateText(query->to.day, query->to.month, query->to.year));
            for (const DayRecord &r : closedShifts(1, nextShift)) {
                const Date date{r.year, r.month, r.day};
                if (query->from <= date && date <= query->to) records.push_back(r);
            }
        } else {
            print(cp866(query->brief ? "СОКРАЩЕННЫЙ ОТЧЕТ ПО СМЕНАМ" : "ОТЧЕТ ПО СМЕНАМ"));
            print(cp866("С ") + std::to_string(query->first) + cp866(" ПО ") + std::to_string(query->last));
            records = closedShifts(query->first, query->last);
        }
        if (records.empty()) {
            print(cp866("ЗАКРЫТЫХ СМЕН НЕТ"));
            break;
        }
        if (!query->brief)
            for (const DayRecord &r : records)
                print(columns(shiftLabel(static_cast<std::uint32_t>(r.shift)) + " " + dateText(r.day, r.month, r.year),
                              moneyText(r.totals.sales)));
        print(columns(cp866("СМЕН"), std::to_string(records.size())));
        printTotals(sum(records));
        break;
    }
    case kActivationTotals: {
        print(cp866("ИТОГИ АКТИВАЦИИ"));
        const std::vector<DayRecord> records = closedShifts(1, nextShift);
        print(columns(cp866("СМЕН"), std::to_string(records.size())));
        printTotals(sum(records));
        break;
    }
    }
    printRule('=');
    return answerFrame(reply::Ok);
}

} // namespace emu
