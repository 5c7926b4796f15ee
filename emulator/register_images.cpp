// SPDX-License-Identifier: MIT
#include "register_images.h"

#include "code_page.h"
#include "memory_map.h"
#include "request_fields.h"

#include <bit>
#include <limits>
#include <stdexcept>

namespace emu {
namespace {

// Writes `value` low byte first, the order of working-memory counters: 0x1234 becomes 0x34, 0x12.
void appendLe16(Bytes &out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

Bytes le16(std::uint16_t value) {
    Bytes out;
    appendLe16(out, value);
    return out;
}

// Four bytes, low byte first: the 47 documents of makeFiscalised become 0x2F 0x00 0x00 0x00.
Bytes le32(std::uint32_t value) {
    Bytes out;
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
    return out;
}

// bit_cast copies the double's bit pattern unchanged, so money fields hold IEEE bits only where
// the host's double is IEEE; elsewhere the build stops here.
static_assert(std::numeric_limits<double>::is_iec559, "the register stores money as IEEE doubles");

// The eight bytes of the IEEE pattern, low byte first; 0.0 gives eight zero bytes.
void appendDouble(Bytes &out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

// Pads with spaces to exactly `width`; text of that width gets no padding. A longer text throws
// before anything is appended, so `out` is left as it was.
void appendText(Bytes &out, std::string_view text, std::size_t width) {
    if (text.size() > width) throw std::length_error("text longer than its field: " + std::string(text));
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), width - text.size(), ' ');
}

void appendZeros(Bytes &out, std::size_t count) { out.insert(out.end(), count, 0x00); }

// Both bounds are inclusive.
void requireInRange(int value, int first, int last, const char *what) {
    if (value < first || value > last) throw std::out_of_range(std::string(what) + " out of range");
}

// Appends the record's CRC, high byte first, as frames carry theirs.
void seal(Bytes &record, std::size_t length) {
    // `length` counts the two CRC bytes, so the check throws whenever the bytes laid out so far
    // disagree with the memory map's record length.
    if (record.size() + 2 != length) throw std::logic_error("record laid out at the wrong length");
    sealFrame(record);
}

} // namespace

// Each range is the largest its bits hold, so no field spills into the next: day 6, month 3, year
// 24 gives 6 | 96 | 12288 = 0x3066.
std::uint16_t packDate(int day, int month, int year) {
    requireInRange(day, 0, 31, "day");
    requireInRange(month, 0, 15, "month");
    requireInRange(year, 0, 127, "year");
    return static_cast<std::uint16_t>(day | month << 5 | year << 9);
}

// The serial text, one zero byte, then the CRC; seal throws unless that equals
// fm::SerialRecordLength.
void putSerialNumber(RegisterCore &core, std::string_view serial12) {
    Bytes record;
    appendText(record, serial12, fm::SerialLength);
    record.push_back(0x00);
    seal(record, fm::SerialRecordLength);
    core.writeFiscal(fm::SerialNumber, record);
}

// Bytes 0-29 are laid out here, so seal accepts the record only if fm::DayRecordLength is 32.
void putDayRecord(RegisterCore &core, int n, int day, int month, int year, const ShiftTotals &totals) {
    requireInRange(n, 0, fm::DayRecordCount - 1, "day record");
    Bytes record;
    appendLe16(record, static_cast<std::uint16_t>(n)); // 0-1: the shift's number (0: fiscalisation)
    record.push_back(0x00);                            // 2: reserved
    appendLe16(record, packDate(day, month, year));    // 3-4
    appendDouble(record, toUnits(totals.sales));       // 5-12: the day's takings
    appendDouble(record, toUnits(totals.returns));     // 13-20
    appendDouble(record, toUnits(totals.cash));        // 21-28
    appendZeros(record, 1);                            // 29: reserved
    seal(record, fm::DayRecordLength);
    core.writeFiscal(fm::dayRecord(n), record);
}

std::optional<DayRecord> readDayRecord(const RegisterCore &core, int n) {
    if (n < 0 || n >= fm::DayRecordCount) return std::nullopt;
    const Bytes record = core.readFiscal(fm::dayRecord(n), fm::DayRecordLength);
    if (!frameIsSound(record)) return std::nullopt;
    // An amount toKopecks cannot take reads as 0 instead of discarding the whole record; only a
    // CRC mismatch yields nullopt.
    const auto amount = [&](std::size_t offset) { return toKopecks(doubleField(record, offset)).value_or(0); };
    // The date word is unpacked with packDate's masks: 0x3066 gives day 6, month 3, year 24.
    const std::uint16_t date = le16Field(record, 3);
    return DayRecord{
        le16Field(record, 0), date & 0x1F, date >> 5 & 0x0F, date >> 9, {amount(5), amount(13), amount(21)}};
}

// Thirty-four bytes of fields, then the CRC, at the slot for registration k.
void putRegistration(RegisterCore &core, int k, std::uint16_t lastBlank, int day, int month, int year,
                     std::string_view regNo12, std::string_view inn12) {
    requireInRange(k, 0, fm::RegistrationCount - 1, "registration");
    Bytes record;
    // Room for the whole record at once: GCC 12 (-O3) takes the copy that
    // growing a one-byte vector makes for a write out of bounds.
    record.reserve(fm::RegistrationLength);
    record.push_back(static_cast<std::uint8_t>(k + 1)); // 0: which registration, counted from 1
    appendZeros(record, 4);                             // 1-4: reserved
    appendLe16(record, lastBlank);                      // 5-6
    appendLe16(record, packDate(day, month, year));     // 7-8
    appendText(record, regNo12, 12);                    // 9-20
    appendText(record, inn12, 12);                      // 21-32
    record.push_back(0x00);                             // 33: reserved
    seal(record, fm::RegistrationLength);
    core.writeFiscal(fm::registration(k), record);
}

// Fourteen bytes of fields and the CRC, so fm::ActivationLength must be 16; k and j select the
// slot through fm::activation.
void putActivation(RegisterCore &core, int k, int j, std::string_view eklzNum10, std::uint16_t lastBlank, int day,
                   int month, int year) {
    requireInRange(k, 0, fm::RegistrationCount - 1, "registration");
    requireInRange(j, 0, fm::ActivationCount - 1, "activation");
    Bytes record;
    appendText(record, eklzNum10, 10);              // 0-9
    appendLe16(record, lastBlank);                  // 10-11
    appendLe16(record, packDate(day, month, year)); // 12-13
    seal(record, fm::ActivationLength);
    core.writeFiscal(fm::activation(k, j), record);
}

void spoilFiscalRecord(RegisterCore &core, std::uint16_t wordAddress, std::size_t length) {
    // record.back() below would be undefined on an empty vector.
    if (length == 0) throw std::invalid_argument("an empty record has no CRC to spoil");
    Bytes record = core.readFiscal(wordAddress, length);
    // Flipping bits of the CRC itself leaves the data readable and the
    // check certain to fail.
    record.back() ^= 0xFF;
    core.writeFiscal(wordAddress, record);
}

// Operations are numbered from 0; the name is padded, followed by the type byte and the CRC.
void putOperation(RegisterCore &core, int number, std::string_view name, std::uint8_t type) {
    requireInRange(number, 0, wm::OperationCount - 1, "operation");
    Bytes entry;
    appendText(entry, name, wm::OperationNameLength);
    entry.push_back(type);
    seal(entry, wm::OperationEntryLength);
    core.writeWorking(wm::operationEntry(number), entry);
}

// Taxes are numbered from 1 to wm::TaxCount, unlike operations; the rate byte leads the entry.
void putTax(RegisterCore &core, int number, std::uint8_t rate, std::string_view name) {
    requireInRange(number, 1, wm::TaxCount, "tax");
    Bytes entry{rate};
    appendText(entry, name, wm::TaxNameLength);
    seal(entry, wm::TaxEntryLength);
    core.writeWorking(wm::taxEntry(number), entry);
}

// The four padded lines go out back to back as one block, with no CRC.
void putEnterpriseName(RegisterCore &core, const std::array<std::string, 4> &lines) {
    // Ties the array's size to the memory map, so a change to wm::EnterpriseLines breaks the build
    // here, not the layout.
    static_assert(std::tuple_size_v<std::array<std::string, 4>> == wm::EnterpriseLines);
    Bytes block;
    for (const std::string &line : lines) appendText(block, line, wm::EnterpriseLineLength);
    core.writeWorking(wm::EnterpriseName, block);
}

// Registration 0 and activation 0 are written sound, which is what isFiscal() and hasJournal()
// look for.
void makeFiscalised(RegisterCore &core) {
    putSerialNumber(core, "000000012345");
    putRegistration(core, 0, 1, 1, 3, 24, "000000678901", "770123456789");
    putActivation(core, 0, 0, "1234567890", 1, 1, 3, 24);
    // Day record 0 is written when the register is fiscalised; each closed
    // shift adds the record of its number. Three shifts, one a day, the last
    // closed on 6 March.
    putDayRecord(core, 0, 1, 3, 24);
    // Shift n closes on day 3 + n: shift 1 on 4 March, shift 3 on 6 March.
    for (int shift = 1; shift <= 3; ++shift) putDayRecord(core, shift, 3 + shift, 3, 24);

    core.writeWorking(wm::ShiftCounter, le16(4));
    core.writeWorking(wm::ShiftStart, {6, 3, 24, 9, 0}); // the last shift's opening
    core.writeWorking(wm::ReceiptNumber, le16(0));
    // Matches the last day record written above, shift 3.
    core.writeWorking(wm::LastFiscalReport, le16(3));
    core.writeWorking(wm::CompletedDocuments, le16(42));
    core.writeWorking(wm::UncompletedDocuments, le16(0));
    core.writeWorking(wm::AnnulledDocuments, le16(2));
    core.writeWorking(wm::SlipDocuments, le16(0));
    // Receipts, annulled or not, and the three shift reports.
    core.writeWorking(wm::TotalDocuments, le32(42 + 2 + 3));
    // A double of 0.0: the drawer starts empty.
    Bytes cash;
    appendDouble(cash, 0.0);
    core.writeWorking(wm::Cash, cash);

    // Each line is converted to code page 866, the bytes the printer takes.
    putEnterpriseName(core, {cp866("ООО \"Ромашка\""), cp866("г. Москва, ул. Садовая, д. 1"), cp866("ИНН 770123456789"),
                             cp866("Спасибо за покупку!")});
    putOperation(core, 0, cp866("Внесение"), 0);
    putOperation(core, 1, cp866("Продажа"), 2);
    putTax(core, 1, 20, cp866("НДС 20%"));
}

} // namespace emu
