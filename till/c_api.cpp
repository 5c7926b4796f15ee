// SPDX-License-Identifier: MIT
// The C interface: plain structs in, outcomes out, every text UTF-8. Nothing
// throws across it.
#include "zelm_till.h"

#include "money.h"
#include "status_codes.h"
#include "text_codec.h"
#include "till.h"

#include <ZELMEGH.H>

#include <cstring>
#include <memory>
#include <new>

// The handle C callers hold. It owns its Till through unique_ptr, so deleting the handle in
// zelm_till_close also destroys the Till.
struct zelm_till {
    std::unique_ptr<zelm::till::Till> till;
};

namespace {

using namespace zelm::till;

// Copies at most N-1 bytes and always ends the copy with a terminator, so longer text is cut. For
// example, a 50-byte name copied into a 40-byte field keeps 39 bytes and the terminating zero.
template <std::size_t N>
void copyText(char (&to)[N], const std::string &from) {
    const std::size_t n = std::min(from.size(), N - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// The name comes from statusName. The message comes from the driver's error string, which is
// turned into UTF-8 by fromDriver. The length is passed in as the buffer's size of 256.
void describe(unsigned char code, char (&name)[40], char (&message)[256]) {
    copyText(name, std::string(zelm::statusName(code)));
    char text[256] = {};
    unsigned int length = sizeof text;
    ZELM_getErrorString(text, &length, code);
    copyText(message, fromDriver(text));
}

// The result cast keeps Result's numeric value (0 done, 1 refused, 2 unknown). Each text field is
// cut to its fixed buffer by copyText.
zelm_outcome toC(const Outcome &o) {
    zelm_outcome out{};
    out.result = static_cast<zelm_result>(o.result);
    out.code = o.code;
    describe(o.code, out.name, out.message);
    copyText(out.field, o.field);
    copyText(out.detail, o.detail);
    copyText(out.pending, o.pending);
    return out;
}

// A refusal naming the null argument. For example, missing("line") gives field "line" and the
// detail "line is missing".
zelm_outcome missing(const char *field) {
    return toC(refused(ZELM_STATUS_BAD_PARAMETER, field, std::string(field) + " is missing"));
}

// A null handle is reported with the same code the driver gives when it is not connected.
zelm_outcome noTill() { return toC(refused(ZELM_STATUS_NOT_CONNECTED, "till", "the till is not open")); }

// A null C string becomes empty text, so a std::string is never built from a null pointer.
std::string text(const char *s) { return s ? s : ""; }

Cashier cashierOf(const zelm_cashier &c) { return {text(c.password), text(c.name), c.code}; }

// Only ZELM_LINE_RETURN makes the first member true; every other kind is taken as a sale. The
// brace order must follow Line's members.
Line lineOf(const zelm_line &l) {
    return {l.kind == ZELM_LINE_RETURN,
            l.operation,
            text(l.name),
            text(l.code),
            text(l.article),
            l.price,
            l.quantity,
            l.percent};
}

// The members go in Line-style brace order: the four amounts, the bill number, the percent, then
// the taxes.
Payment paymentOf(const zelm_payment &p) {
    return {p.cash, p.cashless, p.credit, p.container, text(p.bill_number), p.percent, p.taxes};
}

// Whatever goes wrong inside (memory, a library's exception) is a refusal,
// never an exception across the C boundary.
template <class F>
zelm_outcome guarded(F body) {
    // An exception's what() text goes into the refusal's detail; anything else gets a fixed
    // detail. Both use the bad-parameter code.
    try {
        return body();
    } catch (const std::exception &e) {
        return toC(refused(ZELM_STATUS_BAD_PARAMETER, {}, std::string("internal error: ") + e.what()));
    } catch (...) {
        return toC(refused(ZELM_STATUS_BAD_PARAMETER, {}, "internal error"));
    }
}

} // namespace

extern "C" {

// Without a place to put the handle nothing can be written, so that check comes before *till is
// cleared. Any later failure leaves the caller holding null.
zelm_outcome zelm_till_open(zelm_till **till, const zelm_till_options *options) {
    if (!till) return missing("till");
    *till = nullptr;
    if (!options) return missing("options");
    return guarded([&] {
        // A nonzero sync_state_file means true; id-like texts that are null become empty.
        Options o{text(options->device), options->port, text(options->state_file), options->sync_state_file != 0};
        std::unique_ptr<Till> opened;
        const Outcome outcome = Till::open(o, opened);
        // A handle is allocated only when the opening is done. If the allocation throws, guarded
        // turns it into a refusal and unique_ptr releases the Till.
        if (outcome.done()) *till = new zelm_till{std::move(opened)};
        return toC(outcome);
    });
}

// Deleting a null handle does nothing.
void zelm_till_close(zelm_till *till) { delete till; }

zelm_outcome zelm_sale_open(zelm_till *till, const char *id, const zelm_cashier *cashier, const char *section,
                            unsigned char section_code) {
    if (!till) return noTill();
    if (!cashier) return missing("cashier");
    return guarded(
        [&] { return toC(till->till->openSale(text(id), cashierOf(*cashier), text(section), section_code)); });
}

zelm_outcome zelm_sale_add(zelm_till *till, const zelm_line *line) {
    if (!till) return noTill();
    if (!line) return missing("line");
    return guarded([&] { return toC(till->till->addLine(lineOf(*line))); });
}

// Whatever the outcome, *kopecks gets what subtotal left in k, which starts at 0.
zelm_outcome zelm_sale_subtotal(zelm_till *till, long long *kopecks) {
    if (!till) return noTill();
    if (!kopecks) return missing("kopecks");
    return guarded([&] {
        Kopecks k = 0;
        const Outcome o = till->till->subtotal(k);
        *kopecks = k;
        return toC(o);
    });
}

zelm_outcome zelm_sale_pay(zelm_till *till, const zelm_payment *payment) {
    if (!till) return noTill();
    if (!payment) return missing("payment");
    return guarded([&] { return toC(till->till->pay(paymentOf(*payment))); });
}

zelm_outcome zelm_sale_annul(zelm_till *till) {
    if (!till) return noTill();
    return guarded([&] { return toC(till->till->annul()); });
}

zelm_outcome zelm_till_sell(zelm_till *till, const zelm_sale *sale) {
    if (!till) return noTill();
    if (!sale) return missing("sale");
    // A zero line_count may come with null lines; a nonzero count may not.
    if (sale->line_count > 0 && !sale->lines) return missing("lines");
    return guarded([&] {
        std::vector<Line> lines;
        // Every C line is converted before sell is called, so the Till gets the whole sale at
        // once.
        for (std::size_t i = 0; i < sale->line_count; ++i) lines.push_back(lineOf(sale->lines[i]));
        return toC(till->till->sell(text(sale->id), cashierOf(sale->cashier), text(sale->section), sale->section_code,
                                    lines, paymentOf(sale->payment)));
    });
}

// The info is cleared before the handle is checked, so a null handle reports all zeros; a null
// info pointer is simply ignored.
void zelm_till_sale_info(zelm_till *till, zelm_sale_info *info) {
    if (!info) return;
    *info = {};
    if (!till) return;
    const SaleInfo s = till->till->saleInfo();
    info->state = static_cast<zelm_sale_state>(s.state);
    copyText(info->id, s.id);
    info->lines = s.lines;
    info->subtotal = s.subtotal;
    // The flag is passed as 0 or 1.
    info->foreign = s.foreign ? 1 : 0;
}

// The info is filled after resume whatever its outcome, so the caller sees the state resume left
// behind. A null info is allowed because zelm_till_sale_info ignores it.
zelm_outcome zelm_till_resume(zelm_till *till, zelm_resume_choice choice, zelm_sale_info *info) {
    if (!till) return noTill();
    const zelm_outcome out = guarded([&] {
        return toC(till->till->resume(choice == ZELM_RESUME_ANNUL ? ResumeChoice::Annul : ResumeChoice::Continue));
    });
    zelm_till_sale_info(till, info);
    return out;
}

// Valid amounts are never negative, so -1 can only mean that an argument or the result is out of
// range.
long long zelm_line_amount(long long price, long long quantity, int percent) {
    return lineAmount(price, quantity, percent).value_or(-1);
}

long long zelm_total_with_percent(long long total, int percent) { return withPercent(total, percent); }

// Two places means money and selects kMaxMoney as the limit; any other count uses kMaxQuantity. A
// null field name becomes "value".
static zelm_outcome parseNumber(const char *text, const char *field, long long *out, int places, const char *what) {
    const std::string name = field ? field : "value";
    if (!out) return missing("out");
    *out = 0;
    const std::optional<std::int64_t> value =
        text ? parseDecimal(text, places, places == 2 ? kMaxMoney : kMaxQuantity) : std::nullopt;
    if (!value)
        return toC(refused(ZELM_STATUS_BAD_PARAMETER, name,
                           "\"" + std::string(text ? text : "") + "\" is not " + what + " with at most " +
                               std::to_string(places) + " decimal places, within the register's range"));
    *out = *value;
    return toC(done());
}

zelm_outcome zelm_parse_money(const char *text, const char *field, long long *kopecks) {
    return parseNumber(text, field, kopecks, 2, "an amount");
}

zelm_outcome zelm_parse_quantity(const char *text, const char *field, long long *thousandths) {
    return parseNumber(text, field, thousandths, 3, "a quantity");
}

zelm_outcome zelm_till_login(zelm_till *till, const char *admin_password, const zelm_cashier *cashier) {
    if (!till) return noTill();
    if (!cashier) return missing("cashier");
    return guarded([&] { return toC(till->till->logIn(text(admin_password), cashierOf(*cashier))); });
}

zelm_outcome zelm_till_x_report(zelm_till *till, const char *admin_password) {
    if (!till) return noTill();
    // false asks the Till for an X report; true, below, asks for a Z report.
    return guarded([&] { return toC(till->till->report(text(admin_password), false)); });
}

zelm_outcome zelm_till_z_report(zelm_till *till, const char *admin_password) {
    if (!till) return noTill();
    return guarded([&] { return toC(till->till->report(text(admin_password), true)); });
}

zelm_outcome zelm_till_print_line(zelm_till *till, const char *line) {
    if (!till) return noTill();
    return guarded([&] { return toC(till->till->printLine(text(line))); });
}

zelm_outcome zelm_till_print_bytes(zelm_till *till, const char *bytes) {
    if (!till) return noTill();
    return guarded([&] { return toC(till->till->printBytes(text(bytes))); });
}

zelm_outcome zelm_till_status(zelm_till *till, zelm_status *status) {
    if (!till) return noTill();
    if (!status) return missing("status");
    return guarded([&] {
        RegisterStatus s;
        const Outcome o = till->till->status(s);
        *status = {};
        status->running = s.running;
        status->printer = s.printer;
        // Codes other than ready and not ready are spelled out, e.g. "fault 3".
        copyText(status->printer_text, s.printer == ZELM_PRINTER_READY       ? std::string("ready")
                                       : s.printer == ZELM_PRINTER_NOT_READY ? std::string("not ready")
                                                                             : "fault " + std::to_string(s.printer));
        status->flags = s.flags;
        status->shift_open = (s.flags & ZELM_FLAG_SHIFT_OPEN) != 0;
        status->document_open = (s.flags & ZELM_FLAG_DOCUMENT_OPEN) != 0;
        status->fiscal = (s.flags & ZELM_FLAG_FISCAL) != 0;
        status->journal_active = (s.flags & ZELM_FLAG_JOURNAL_ACTIVE) != 0;
        status->document = s.document;
        return toC(o);
    });
}

zelm_outcome zelm_till_enterprise_name(zelm_till *till, char lines[4][128]) {
    if (!till) return noTill();
    // The array parameter decays to a pointer, which is what this null check tests.
    if (!lines) return missing("lines");
    return guarded([&] {
        std::array<std::string, 4> read;
        const Outcome o = till->till->enterpriseName(read);
        // All four rows are copied even when the read failed. Each row is cast back to a 128-byte
        // array so copyText can see its size.
        for (std::size_t i = 0; i < 4; ++i) copyText(*reinterpret_cast<char(*)[128]>(lines[i]), read[i]);
        return toC(o);
    });
}

zelm_outcome zelm_till_operation(zelm_till *till, unsigned int number, unsigned int *type, char name[64]) {
    if (!till) return noTill();
    // When both pointers are null, the refusal names type.
    if (!type || !name) return missing(!type ? "type" : "name");
    return guarded([&] {
        std::string read;
        const Outcome o = till->till->operation(number, *type, read);
        copyText(*reinterpret_cast<char(*)[64]>(name), read);
        return toC(o);
    });
}

zelm_outcome zelm_till_tax(zelm_till *till, unsigned int number, unsigned int *rate, char name[64]) {
    if (!till) return noTill();
    // When both pointers are null, the refusal names rate.
    if (!rate || !name) return missing(!rate ? "rate" : "name");
    return guarded([&] {
        std::string read;
        const Outcome o = till->till->tax(number, *rate, read);
        copyText(*reinterpret_cast<char(*)[64]>(name), read);
        return toC(o);
    });
}

// Null buffers are ignored. Otherwise the caller must supply 40 and 256 bytes, because describe
// writes up to those sizes.
void zelm_status_text(unsigned char code, char name[40], char message[256]) {
    if (!name || !message) return;
    describe(code, *reinterpret_cast<char(*)[40]>(name), *reinterpret_cast<char(*)[256]>(message));
}

} // extern "C"
