/* SPDX-License-Identifier: MIT */
/*
 * till_sale: one sale from a shop's till, through the till library.
 *
 *   till_sale PORT|DEVICE [STATE_FILE]
 *
 * PORT is a port number, 1 to 255, which the driver maps to a device
 * (ZELM_COM<n>, else /dev/ttyS<n-1>); anything else is taken for the
 * device's path, such as /dev/serial/by-id/usb-...-port0. With STATE_FILE
 * the sale under way is recorded on the disk, so that a sale cut short by
 * the death of this program is found, and finished, by its next run.
 *
 * What a till does around each sale, in that order:
 *   1. open the till, and settle the sale that the last run left
 *      unsettled, if any (the register may hold half a receipt);
 *   2. sell; the register refuses to open a receipt (148) while no cashier
 *      is at work on it: log the cashier in and sell again;
 *   3. when the register could not be reached to find out what it did
 *      (UNKNOWN), tell the operator, and settle the sale once it answers:
 *      never forget it, never sell it twice.
 *
 * Exit status: 0 sold; 1 refused; 2 not settled yet (the next run with the
 * same STATE_FILE settles it); 3 the till could not be opened.
 *
 * Build it against an installation of the library:
 *   cc -o till_sale till_sale.c $(pkg-config --cflags --libs zelmtill)
 * and try it on the emulated register, whose paper tape shows the receipt:
 *   zelm-emulator --link /tmp/ttyZELM1 --tape /tmp/tape.txt &
 *   ./till_sale /tmp/ttyZELM1 /tmp/till.state
 */
#include <zelm_till.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* The administrator's password as the register leaves the factory; a shop
 * sets its own, and keeps it out of its source code. */
static const char kAdminPassword[] = "0000";

/* How often, and how far apart, a sale whose outcome is unknown is settled
 * before this run gives it up to the next one. */
enum { kSettleAttempts = 5, kSettlePauseSeconds = 2 };

/* How many times one sale is sold, at most. */
enum { kSells = 3 };

static const char *result_text(zelm_result result) {
    switch (result) {
    case ZELM_DONE: return "DONE";
    case ZELM_REFUSED: return "REFUSED";
    case ZELM_UNKNOWN: return "UNKNOWN";
    }
    return "?";
}

static const char *state_text(zelm_sale_state state) {
    switch (state) {
    case ZELM_SALE_NONE: return "none";
    case ZELM_SALE_OPEN: return "open";
    case ZELM_SALE_CLOSED: return "closed";
    case ZELM_SALE_ANNULLED: return "annulled";
    case ZELM_SALE_UNSETTLED: return "unsettled";
    }
    return "?";
}

/* Money is whole kopecks, and is shown as roubles and kopecks. */
static const char *money(long long kopecks, char text[32]) {
    const char *sign = kopecks < 0 ? "-" : "";
    if (kopecks < 0) kopecks = -kopecks;
    snprintf(text, 32, "%s%lld.%02lld", sign, kopecks / 100, kopecks % 100);
    return text;
}

/* Everything an outcome says; the texts that do not apply are empty and
 * left out. The operator needs the message; the field and the detail say
 * which input to correct; pending names the step whose effect is not
 * known. */
static void print_outcome(const char *call, const zelm_outcome *o) {
    printf("%s: %s\n", call, result_text(o->result));
    printf("  code    %u %s: %s\n", (unsigned)o->code, o->name, o->message);
    if (o->field[0]) printf("  field   %s\n", o->field);
    if (o->detail[0]) printf("  detail  %s\n", o->detail);
    if (o->pending[0]) printf("  pending %s\n", o->pending);
}

/* What the register holds of a sale matters while it is open or
 * unsettled; once settled, how it ended. */
static void print_sale(const zelm_sale_info *info) {
    char subtotal[32];
    printf("sale \"%s\": %s", info->id, state_text(info->state));
    if (info->state == ZELM_SALE_OPEN || info->state == ZELM_SALE_UNSETTLED)
        printf(", %lu line(s) on the register, subtotal %s", (unsigned long)info->lines,
               money(info->subtotal, subtotal));
    printf("\n");
}

/* Settles a sale whose outcome is unknown: the library asks the register
 * what it took, then goes on from there (choice) without sending again
 * what the register has already done. A real till waits for the operator
 * to say the register is back; this one, which may run unattended, tries
 * again after a pause. On DONE, *info says how the sale ended. */
static zelm_outcome settle(zelm_till *till, zelm_outcome o, zelm_resume_choice choice, zelm_sale_info *info) {
    int attempt;
    for (attempt = 1; o.result == ZELM_UNKNOWN && attempt <= kSettleAttempts; ++attempt) {
        printf("OPERATOR: the register does not answer (%s); whether it printed is not known.\n"
               "OPERATOR: check its power and its cable; trying again in %d s (%d of %d).\n",
               o.pending[0] ? o.pending : o.message, kSettlePauseSeconds, attempt, kSettleAttempts);
        fflush(stdout);
        sleep(kSettlePauseSeconds);
        o = zelm_till_resume(till, choice, info);
        print_outcome("zelm_till_resume", &o);
    }
    if (o.result == ZELM_UNKNOWN)
        printf("OPERATOR: the sale stays unsettled; the next start of the till settles it.\n");
    return o;
}

/* Sells the whole sale. The register turns the receipt down with 148 when
 * nobody is at work on it: the cashier is logged in (the administrator's
 * password vouches for it) and the sale goes again; nothing of the refused
 * one is left on the register. */
static zelm_outcome sell(zelm_till *till, const zelm_sale *sale) {
    zelm_outcome o = zelm_till_sell(till, sale);
    print_outcome("zelm_till_sell", &o);
    if (o.result == ZELM_REFUSED && o.code == 148) {
        const zelm_outcome login = zelm_till_login(till, kAdminPassword, &sale->cashier);
        print_outcome("zelm_till_login", &login);
        if (login.result != ZELM_DONE) return login;
        o = zelm_till_sell(till, sale);
        print_outcome("zelm_till_sell", &o);
    }
    return o;
}

int main(int argc, char **argv) {
    zelm_till_options options;
    zelm_till *till = NULL;
    zelm_sale_info info;
    zelm_outcome o;
    char *end = NULL;
    char id[64], text[32];
    long port;
    long long total = 0;
    size_t i;
    int sells;

    /* Names in UTF-8, as the till has them; the library writes them in
     * the register's code page, and refuses a character it cannot print
     * rather than print "?". Prices in kopecks, quantities in thousandths:
     * 350 is 0.350 kg. */
    static const zelm_line lines[] = {
        /* kind, operation, name, code, article, price, quantity, percent */
        {ZELM_LINE_SALE, 1, "Хлеб бородинский", "4600001", NULL, 5490, 1000, 0},
        {ZELM_LINE_SALE, 1, "Сыр российский, вес", "2100350", NULL, 89900, 350, 0},
        {ZELM_LINE_SALE, 1, "Молоко 3,2% 1 л", "4600002", NULL, 8990, 2000, -5}, /* two, 5 % off */
    };
    zelm_sale sale;

    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s PORT|DEVICE [STATE_FILE]\n", argv[0]);
        return 3;
    }

    memset(&options, 0, sizeof options);
    port = strtol(argv[1], &end, 10);
    if (*end == '\0' && port >= 1 && port <= 255)
        options.port = (unsigned int)port;
    else
        options.device = argv[1];
    options.state_file = argc > 2 ? argv[2] : NULL;
    /* The record of each step reaches the disk before the step: a power
     * cut cannot lose it either. */
    options.sync_state_file = 1;

    o = zelm_till_open(&till, &options);
    print_outcome("zelm_till_open", &o);
    if (o.result != ZELM_DONE) return 3;

    /* The last run may have left a sale unsettled: its process died, or
     * the register stopped answering. It is settled before anything else:
     * the register refuses a new receipt while one is open. */
    zelm_till_sale_info(till, &info);
    if (info.state == ZELM_SALE_UNSETTLED) {
        /* A receipt that no sale of this till knows (another program
         * opened it) can only be annulled; our own sale is finished as the
         * customer was promised. */
        const zelm_resume_choice choice = info.foreign ? ZELM_RESUME_ANNUL : ZELM_RESUME_CONTINUE;
        if (info.foreign)
            printf("The register holds a receipt that this till did not open; annulling it.\n");
        else
            printf("Sale \"%s\" was left unsettled by the last run; continuing it.\n", info.id);
        print_sale(&info);
        o = zelm_till_resume(till, choice, &info);
        print_outcome("zelm_till_resume", &o);
        o = settle(till, o, choice, &info);
        if (o.result != ZELM_DONE) {
            zelm_till_close(till);
            return o.result == ZELM_UNKNOWN ? 2 : 1;
        }
        print_sale(&info);
    }

    snprintf(id, sizeof id, "sale-%ld", (long)time(NULL));
    memset(&sale, 0, sizeof sale);
    sale.id = id;
    sale.cashier.password = "0042";
    sale.cashier.name = "Петрова";
    sale.cashier.code = 2;
    sale.section = "Бакалея";
    sale.section_code = 1;
    sale.lines = lines;
    sale.line_count = sizeof lines / sizeof lines[0];

    /* The register rounds each line; zelm_line_amount rounds the same way,
     * so the total shown here is the total it prints. */
    for (i = 0; i < sale.line_count; ++i) {
        const long long amount = zelm_line_amount(lines[i].price, lines[i].quantity, lines[i].percent);
        printf("%s: %lld.%03lld x %s", lines[i].name, lines[i].quantity / 1000, lines[i].quantity % 1000,
               money(lines[i].price, text));
        if (lines[i].percent != 0) printf(" %+d %%", lines[i].percent);
        printf(" = %s\n", money(amount, text));
        total += amount;
    }
    printf("total %s\n", money(total, text));
    sale.payment.cash = 60000; /* what the customer hands over; the change is in cash */

    /* Sold again only when settling finds that nothing of it reached the
     * register, and a few times at most, on a register that keeps dropping
     * off the line. */
    o = sell(till, &sale);
    for (sells = 1; o.result == ZELM_UNKNOWN; ++sells) {
        o = settle(till, o, ZELM_RESUME_CONTINUE, &info);
        if (o.result != ZELM_DONE || info.state != ZELM_SALE_NONE || sells == kSells) break;
        printf("Nothing of the sale reached the register; selling it again.\n");
        o = sell(till, &sale);
    }

    /* Done is not enough: a sale that settling found never printed ends
     * done, with nothing sold. */
    zelm_till_sale_info(till, &info);
    print_sale(&info);
    zelm_till_close(till);
    if (o.result == ZELM_DONE && info.state == ZELM_SALE_CLOSED) {
        printf("change %s\n", money(sale.payment.cash - total, text));
        return 0;
    }
    return o.result == ZELM_UNKNOWN ? 2 : 1;
}
