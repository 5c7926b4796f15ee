// SPDX-License-Identifier: MIT
// A shop's program in C++, built against an installed till library through
// its C++ wrapper: it prints the same as till_consumer.c, so that both are
// checked against one text.
#include <ZELMEGH.H>
#include <zelm_till.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The outcome's result value indexes `results`, so its order must match the values DONE, REFUSED
// and UNKNOWN. Empty optional parts are left out, giving the same line as the C program.
void print(const char *call, const zelm::Outcome &o) {
    static const char *const results[] = {"DONE", "REFUSED", "UNKNOWN"};
    std::printf("%s %s %u %s", call, results[o.raw.result], unsigned{o.code()}, o.name().c_str());
    if (!o.field().empty()) std::printf(" (%s)", o.field().c_str());
    if (!o.detail().empty()) std::printf(": %s", o.detail().c_str());
    if (!o.pending().empty()) std::printf("; pending %s", o.pending().c_str());
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    // A missing port argument exits with 2 and a failed open with 1, as the C program does.
    if (argc != 2) return 2;
    std::array<char, 12> version{};
    ZELM_getAPIVersion(version.data());
    std::printf("driver ");
    for (const char *c = version.data(); *c; ++c) std::printf("%02x", static_cast<unsigned char>(*c));
    std::printf("\n");

    zelm::Till till;
    zelm::Till::Options options;
    options.port = static_cast<unsigned int>(std::atoi(argv[1]));
    zelm::Outcome o = till.open(options);
    print("zelm_till_open", o);
    if (!o.done()) return 1;

    const zelm::Cashier cashier{"0042", "Петрова", 2};
    // A refused login is printed but does not stop the sale from being tried.
    print("zelm_till_login", till.logIn("0000", cashier));

    zelm::Sale sale;
    sale.id = "till-consumer";
    sale.cashier = cashier;
    sale.section = "Молочный";
    zelm::Line kefir;
    kefir.name = "Кефир 2,5%";
    kefir.code = "4600010";
    kefir.price = 7450;
    kefir.quantity = 1500;
    sale.lines.push_back(kefir);
    sale.payment.cash = 20000;
    o = till.sell(sale);
    print("zelm_till_sell", o);

    // The sale's state is read and printed whether or not the sale succeeded.
    const zelm_sale_info info = till.saleInfo();
    std::printf("sale %s %s\n", info.id, info.state == ZELM_SALE_CLOSED ? "closed" : "not closed");
    till.close();
    // The exit status reflects only the sale's outcome.
    return o.done() ? 0 : 1;
}
