// SPDX-License-Identifier: MIT
// zelm_till.hpp - the till library for C++: the C interface of zelm_till.h
// with owned resources, std::string and std::vector. Header only: it adds
// nothing to the library's binary interface. See zelm_till.h for what each
// call does; every call returns a zelm::Outcome and throws nothing of its
// own.
#ifndef ZELM_TILL_HPP
#define ZELM_TILL_HPP

#include "zelm_till.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zelm {

// How a call ended: done, refused (nothing left behind), or unknown.
struct Outcome {
    // The C library's outcome exactly as it came back; every accessor below only reads it.
    zelm_outcome raw{};

    // Each test compares the raw result with one constant, so at most one of the three is true for
    // a given outcome.
    bool done() const { return raw.result == ZELM_DONE; }
    bool refused() const { return raw.result == ZELM_REFUSED; }
    bool unknown() const { return raw.result == ZELM_UNKNOWN; }
    unsigned char code() const { return raw.code; }
    // Each text accessor builds a new std::string from the raw C string on every call.
    std::string name() const { return raw.name; }
    std::string message() const { return raw.message; }
    std::string field() const { return raw.field; }
    std::string detail() const { return raw.detail; }
    std::string pending() const { return raw.pending; }
    // "REFUSED 131 PAYMENT_MISMATCH (payment): the payments come to ..."
    std::string text() const {
        // kResults is indexed by the raw result, so its order DONE, REFUSED, UNKNOWN must match
        // the values of the three result constants.
        static const char *const kResults[] = {"DONE", "REFUSED", "UNKNOWN"};
        std::string t = kResults[raw.result];
        // A done outcome is the bare word DONE; code, name and the optional parts are added only
        // for the other two results.
        if (raw.result == ZELM_DONE) return t;
        // With result REFUSED, code 131, name PAYMENT_MISMATCH, field "payment" and a detail, this
        // builds the text in the example above; each later part is appended only when its first
        // character is not zero.
        t += ' ' + std::to_string(raw.code) + " " + raw.name;
        if (*raw.field) t += std::string(" (") + raw.field + ")";
        if (*raw.detail) t += std::string(": ") + raw.detail;
        if (*raw.pending) t += std::string("; pending: ") + raw.pending;
        return t;
    }
};

struct Cashier {
    std::string password, name;
    unsigned char code = 0;
};

// One goods line as the till library takes it: price 4550 with quantity 1500 is 45.50 a unit for
// one and a half units.
struct Line {
    zelm_line_kind kind = ZELM_LINE_SALE;
    unsigned int operation = 1;
    std::string name, code, article;
    long long price = 0;    // kopecks
    long long quantity = 0; // thousandths
    int percent = 0;

    // What the register will make of it, in kopecks; -1 when out of range.
    long long amount() const { return zelm_line_amount(price, quantity, percent); }
};

struct Payment {
    long long cash = 0, cashless = 0, credit = 0, container = 0;
    std::string billNumber;
    int percent = 0;
    unsigned char taxes = 0;
};

struct Sale {
    std::string id;
    Cashier cashier;
    std::string section;
    unsigned char sectionCode = 1;
    std::vector<Line> lines;
    Payment payment;
};

namespace detail {
// The C structs point into the C++ strings, so each result is good only while its source lives
// unchanged; every caller below hands it to the library within the same call.
inline zelm_cashier toC(const Cashier &c) { return {c.password.c_str(), c.name.c_str(), c.code}; }
inline zelm_line toC(const Line &l) {
    return {l.kind, l.operation, l.name.c_str(), l.code.c_str(), l.article.c_str(), l.price, l.quantity, l.percent};
}
inline zelm_payment toC(const Payment &p) {
    return {p.cash, p.cashless, p.credit, p.container, p.billNumber.c_str(), p.percent, p.taxes};
}
} // namespace detail

class Till {
public:
    struct Options {
        std::string device;
        unsigned int port = 0;
        std::string stateFile;
        bool syncStateFile = true;
    };

    // Opens the register's line; the till is usable when the outcome is done.
    Outcome open(const Options &options) {
        // Closing first means a second open never leaves the first handle behind, and a failed
        // reopen leaves the till closed.
        close();
        const zelm_till_options o{options.device.c_str(), options.port, options.stateFile.c_str(),
                                  options.syncStateFile ? 1 : 0};
        // opened starts null and goes to the unique_ptr whatever the outcome, so the till owns any
        // handle the library set, and holds none if it left opened null.
        zelm_till *opened = nullptr;
        Outcome outcome{zelm_till_open(&opened, &o)};
        till_.reset(opened);
        return outcome;
    }
    void close() { till_.reset(); }
    bool isOpen() const { return till_ != nullptr; }

    Outcome openSale(const std::string &id, const Cashier &cashier, const std::string &section,
                     unsigned char sectionCode = 1) {
        // c points into cashier's strings, which outlive the library call below.
        const zelm_cashier c = detail::toC(cashier);
        return {zelm_sale_open(get(), id.c_str(), &c, section.c_str(), sectionCode)};
    }
    Outcome add(const Line &line) {
        const zelm_line l = detail::toC(line);
        return {zelm_sale_add(get(), &l)};
    }
    // kopecks is handed to the library by address, so the subtotal lands in the caller's variable.
    Outcome subtotal(long long &kopecks) { return {zelm_sale_subtotal(get(), &kopecks)}; }
    Outcome pay(const Payment &payment) {
        const zelm_payment p = detail::toC(payment);
        return {zelm_sale_pay(get(), &p)};
    }
    Outcome annul() { return {zelm_sale_annul(get())}; }

    // Builds the whole sale as one C struct for a single library call; lines points into sale's
    // strings and is passed as data and size, and both live until the call returns.
    Outcome sell(const Sale &sale) {
        std::vector<zelm_line> lines;
        for (const Line &l : sale.lines) lines.push_back(detail::toC(l));
        const zelm_sale s{
            sale.id.c_str(), detail::toC(sale.cashier), sale.section.c_str(), sale.sectionCode, lines.data(),
            lines.size(),    detail::toC(sale.payment)};
        return {zelm_till_sell(get(), &s)};
    }

    // info is value-initialised before the call, and the call's own result is not looked at.
    zelm_sale_info saleInfo() {
        zelm_sale_info info{};
        zelm_till_sale_info(get(), &info);
        return info;
    }
    // info is optional and defaults to a null pointer passed straight through.
    Outcome resume(zelm_resume_choice choice, zelm_sale_info *info = nullptr) {
        return {zelm_till_resume(get(), choice, info)};
    }

    Outcome logIn(const std::string &adminPassword, const Cashier &cashier) {
        const zelm_cashier c = detail::toC(cashier);
        return {zelm_till_login(get(), adminPassword.c_str(), &c)};
    }
    Outcome xReport(const std::string &adminPassword) { return {zelm_till_x_report(get(), adminPassword.c_str())}; }
    Outcome zReport(const std::string &adminPassword) { return {zelm_till_z_report(get(), adminPassword.c_str())}; }
    Outcome printLine(const std::string &text) { return {zelm_till_print_line(get(), text.c_str())}; }
    Outcome printBytes(const std::string &text) { return {zelm_till_print_bytes(get(), text.c_str())}; }
    Outcome status(zelm_status &status) { return {zelm_till_status(get(), &status)}; }

    // The raw handle, null while the till is closed; the till keeps owning it, so a caller must
    // not close it.
    zelm_till *get() const { return till_.get(); }

private:
    // Lets unique_ptr call zelm_till_close on close, reopen or destruction; unique_ptr makes no
    // call for a null pointer.
    struct Closer {
        void operator()(zelm_till *t) const { zelm_till_close(t); }
    };
    // Being a unique_ptr makes Till move-only, so two Till objects never hold and close the same
    // handle.
    std::unique_ptr<zelm_till, Closer> till_;
};

} // namespace zelm

#endif // ZELM_TILL_HPP
