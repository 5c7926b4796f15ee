// SPDX-License-Identifier: MIT
// till_sale (C++): one sale from a shop's till, through the till library's
// C++ wrapper, which owns the till and takes std::string and std::vector.
//
//   till_sale_cpp PORT|DEVICE [STATE_FILE]
//
// PORT is a port number, 1 to 255, which the driver maps to a device
// (ZELM_COM<n>, else /dev/ttyS<n-1>); anything else is taken for the
// device's path, such as /dev/serial/by-id/usb-...-port0. With STATE_FILE
// the sale under way is recorded on the disk, so that a sale cut short by
// the death of this program is found, and finished, by its next run.
//
// What a till does around each sale, in that order:
//   1. open the till, and settle the sale that the last run left unsettled,
//      if any (the register may hold half a receipt);
//   2. sell; the register refuses to open a receipt (148) while no cashier
//      is at work on it: log the cashier in and sell again;
//   3. when the register could not be reached to find out what it did
//      (UNKNOWN), tell the operator, and settle the sale once it answers:
//      never forget it, never sell it twice.
//
// Exit status: 0 sold; 1 refused; 2 not settled yet (the next run with the
// same STATE_FILE settles it); 3 the till could not be opened.
//
// Build it against an installation of the library:
//   c++ -std=c++17 -o till_sale till_sale.cpp $(pkg-config --cflags --libs zelmtill)
// and try it on the emulated register, whose paper tape shows the receipt:
//   zelm-emulator --link /tmp/ttyZELM1 --tape /tmp/tape.txt &
//   ./till_sale /tmp/ttyZELM1 /tmp/till.state
#include <zelm_till.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

// The administrator's password as the register leaves the factory; a shop
// sets its own, and keeps it out of its source code.
const std::string kAdminPassword = "0000";

// How often, and how far apart, a sale whose outcome is unknown is settled
// before this run gives it up to the next one.
constexpr int kSettleAttempts = 5;
constexpr std::chrono::seconds kSettlePause{2};

// How many times one sale is sold, at most.
constexpr int kSells = 3;

// Money is whole kopecks, and is shown as roubles and kopecks.
std::string money(long long kopecks) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", kopecks < 0 ? "-" : "", (kopecks < 0 ? -kopecks : kopecks) / 100,
                  (kopecks < 0 ? -kopecks : kopecks) % 100);
    return text;
}

std::string quantity(long long thousandths) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", thousandths / 1000, thousandths % 1000);
    return text;
}

// Everything an outcome says; the texts that do not apply are empty and
// left out. The operator needs the message; the field and the detail say
// which input to correct; pending names the step whose effect is not known.
void print(const char *call, const zelm::Outcome &o) {
    static const char *const kResults[] = {"DONE", "REFUSED", "UNKNOWN"};
    std::cout << call << ": " << kResults[o.raw.result] << "\n"
              << "  code    " << unsigned{o.code()} << " " << o.name() << ": " << o.message() << "\n";
    if (!o.field().empty()) std::cout << "  field   " << o.field() << "\n";
    if (!o.detail().empty()) std::cout << "  detail  " << o.detail() << "\n";
    if (!o.pending().empty()) std::cout << "  pending " << o.pending() << "\n";
}

const char *stateText(zelm_sale_state state) {
    switch (state) {
    case ZELM_SALE_NONE: return "none";
    case ZELM_SALE_OPEN: return "open";
    case ZELM_SALE_CLOSED: return "closed";
    case ZELM_SALE_ANNULLED: return "annulled";
    case ZELM_SALE_UNSETTLED: return "unsettled";
    }
    return "?";
}

// What the register holds of a sale matters while it is open or unsettled;
// once settled, how it ended.
void print(const zelm_sale_info &info) {
    std::cout << "sale \"" << info.id << "\": " << stateText(info.state);
    if (info.state == ZELM_SALE_OPEN || info.state == ZELM_SALE_UNSETTLED)
        std::cout << ", " << info.lines << " line(s) on the register, subtotal " << money(info.subtotal);
    std::cout << "\n";
}

// Settles a sale whose outcome is unknown: the library asks the register
// what it took, then goes on from there (choice) without sending again what
// the register has already done. A real till waits for the operator to say
// the register is back; this one, which may run unattended, tries again
// after a pause. On done, info says how the sale ended.
zelm::Outcome settle(zelm::Till &till, zelm::Outcome o, zelm_resume_choice choice, zelm_sale_info &info) {
    for (int attempt = 1; o.unknown() && attempt <= kSettleAttempts; ++attempt) {
        std::cout << "OPERATOR: the register does not answer (" << (o.pending().empty() ? o.message() : o.pending())
                  << "); whether it printed is not known.\n"
                  << "OPERATOR: check its power and its cable; trying again in " << kSettlePause.count() << " s ("
                  << attempt << " of " << kSettleAttempts << ")." << std::endl;
        std::this_thread::sleep_for(kSettlePause);
        o = till.resume(choice, &info);
        print("resume", o);
    }
    if (o.unknown()) std::cout << "OPERATOR: the sale stays unsettled; the next start of the till settles it.\n";
    return o;
}

// Sells the whole sale. The register turns the receipt down with 148 when
// nobody is at work on it: the cashier is logged in (the administrator's
// password vouches for it) and the sale goes again; nothing of the refused
// one is left on the register.
zelm::Outcome sell(zelm::Till &till, const zelm::Sale &sale) {
    zelm::Outcome o = till.sell(sale);
    print("sell", o);
    if (o.refused() && o.code() == 148) {
        const zelm::Outcome login = till.logIn(kAdminPassword, sale.cashier);
        print("logIn", login);
        if (!login.done()) return login;
        o = till.sell(sale);
        print("sell", o);
    }
    return o;
}

zelm::Line line(const std::string &name, const std::string &code, long long price, long long quantity,
                int percent = 0) {
    zelm::Line l;
    l.name = name;
    l.code = code;
    l.price = price;
    l.quantity = quantity;
    l.percent = percent;
    return l;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: " << argv[0] << " PORT|DEVICE [STATE_FILE]\n";
        return 3;
    }

    zelm::Till::Options options;
    const std::string where = argv[1];
    if (!where.empty() && where.size() <= 3 && where.find_first_not_of("0123456789") == std::string::npos &&
        std::stoi(where) >= 1 && std::stoi(where) <= 255)
        options.port = static_cast<unsigned int>(std::stoi(where));
    else
        options.device = where;
    if (argc > 2) options.stateFile = argv[2];
    // The record of each step reaches the disk before the step: a power cut
    // cannot lose it either.
    options.syncStateFile = true;

    zelm::Till till;
    zelm::Outcome o = till.open(options);
    print("open", o);
    if (!o.done()) return 3;

    // The last run may have left a sale unsettled: its process died, or the
    // register stopped answering. It is settled before anything else: the
    // register refuses a new receipt while one is open.
    zelm_sale_info info = till.saleInfo();
    if (info.state == ZELM_SALE_UNSETTLED) {
        // A receipt that no sale of this till knows (another program opened
        // it) can only be annulled; our own sale is finished as the customer
        // was promised.
        const zelm_resume_choice choice = info.foreign ? ZELM_RESUME_ANNUL : ZELM_RESUME_CONTINUE;
        if (info.foreign)
            std::cout << "The register holds a receipt that this till did not open; annulling it.\n";
        else
            std::cout << "Sale \"" << info.id << "\" was left unsettled by the last run; continuing it.\n";
        print(info);
        o = till.resume(choice, &info);
        print("resume", o);
        o = settle(till, o, choice, info);
        if (!o.done()) return o.unknown() ? 2 : 1;
        print(info);
    }

    // Names in UTF-8, as the till has them; the library writes them in the
    // register's code page, and refuses a character it cannot print rather
    // than print "?". Prices in kopecks, quantities in thousandths: 350 is
    // 0.350 kg.
    zelm::Sale sale;
    sale.id = "sale-" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
    sale.cashier = {"0042", "Петрова", 2};
    sale.section = "Бакалея";
    sale.sectionCode = 1;
    sale.lines = {
        line("Чай чёрный, 100 г", "4600003", 12900, 2000), line("Яблоки, вес", "2100412", 14990, 1250),
        line("Сахар 1 кг", "4600004", 8950, 1000, -10), // 10 % off
    };

    // The register rounds each line; Line::amount rounds the same way, so
    // the total shown here is the total it prints.
    long long total = 0;
    for (const zelm::Line &l : sale.lines) {
        std::cout << l.name << ": " << quantity(l.quantity) << " x " << money(l.price);
        if (l.percent != 0) std::cout << " " << (l.percent > 0 ? "+" : "") << l.percent << " %";
        std::cout << " = " << money(l.amount()) << "\n";
        total += l.amount();
    }
    std::cout << "total " << money(total) << "\n";
    sale.payment.cash = 60000; // what the customer hands over; the change is in cash

    // Sold again only when settling finds that nothing of it reached the
    // register, and a few times at most, on a register that keeps dropping
    // off the line.
    o = sell(till, sale);
    for (int sells = 1; o.unknown(); ++sells) {
        o = settle(till, o, ZELM_RESUME_CONTINUE, info);
        if (!o.done() || info.state != ZELM_SALE_NONE || sells == kSells) break;
        std::cout << "Nothing of the sale reached the register; selling it again.\n";
        o = sell(till, sale);
    }

    // Done is not enough: a sale that settling found never printed ends
    // done, with nothing sold.
    info = till.saleInfo();
    print(info);
    till.close();
    if (o.done() && info.state == ZELM_SALE_CLOSED) {
        std::cout << "change " << money(sale.payment.cash - total) << "\n";
        return 0;
    }
    return o.unknown() ? 2 : 1;
}
