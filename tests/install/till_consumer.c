/* SPDX-License-Identifier: MIT */
/* A shop's program in C, built against an installed till library: on the
 * register at the port given it logs a cashier in and sells one sale, and
 * prints each outcome; it also calls the driver directly, which the till
 * library's flags must bring with them. */
#include <ZELMEGH.H>
#include <zelm_till.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void printOutcome(const char *call, const zelm_outcome *o) {
    static const char *const results[] = {"DONE", "REFUSED", "UNKNOWN"};
    printf("%s %s %u %s", call, results[o->result], (unsigned)o->code, o->name);
    if (o->field[0]) printf(" (%s)", o->field);
    if (o->detail[0]) printf(": %s", o->detail);
    if (o->pending[0]) printf("; pending %s", o->pending);
    printf("\n");
}

int main(int argc, char **argv) {
    char version[12];
    const unsigned char *byte;
    zelm_till_options options;
    zelm_till *till = NULL;
    zelm_outcome o;
    zelm_sale_info info;
    static const zelm_line lines[] = {{ZELM_LINE_SALE, 1, "Кефир 2,5%", "4600010", NULL, 7450, 1500, 0}};
    const zelm_cashier cashier = {"0042", "Петрова", 2};
    zelm_sale sale;

    if (argc != 2) return 2;
    memset(version, 0, sizeof version);
    ZELM_getAPIVersion(version);
    printf("driver ");
    for (byte = (const unsigned char *)version; *byte; ++byte) printf("%02x", *byte);
    printf("\n");

    memset(&options, 0, sizeof options);
    options.port = (unsigned int)atoi(argv[1]);
    o = zelm_till_open(&till, &options);
    printOutcome("zelm_till_open", &o);
    if (o.result != ZELM_DONE) return 1;

    o = zelm_till_login(till, "0000", &cashier);
    printOutcome("zelm_till_login", &o);

    memset(&sale, 0, sizeof sale);
    sale.id = "till-consumer";
    sale.cashier = cashier;
    sale.section = "Молочный";
    sale.section_code = 1;
    sale.lines = lines;
    sale.line_count = 1;
    sale.payment.cash = 20000;
    o = zelm_till_sell(till, &sale);
    printOutcome("zelm_till_sell", &o);

    zelm_till_sale_info(till, &info);
    printf("sale %s %s\n", info.id, info.state == ZELM_SALE_CLOSED ? "closed" : "not closed");
    zelm_till_close(till);
    return o.result == ZELM_DONE ? 0 : 1;
}
