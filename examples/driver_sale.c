/* SPDX-License-Identifier: MIT */
/*
 * driver_sale: one whole receipt through the driver's own functions.
 *
 *   driver_sale [PORT [CASH]]
 *
 * PORT is a port number, 1 (the default) to 255, which the driver maps to a
 * device: ZELM_COM<n> when that is set, else /dev/ttyS<n-1>. CASH is what
 * the buyer hands over, in roubles (400.00 unless given).
 *
 * The steps of a sale, each checked, the driver's message shown for any
 * status but 0:
 *   1. ZELM_connect opens the line;
 *   2. ZELM_getOperation finds an operation whose type is operSale: no
 *      number is a sale by itself, the register's operation table says
 *      which are;
 *   3. ZELM_login puts a cashier to work (the register opens no receipt
 *      without one);
 *   4. ZELM_printChequeHeader opens the receipt;
 *   5. ZELM_inputChequeBody once per goods line;
 *   6. ZELM_getResult reads the subtotal, as the register rounded it;
 *   7. ZELM_closeCheque takes the cash and closes the receipt;
 *   8. ZELM_disconnect closes the line.
 * A step refused once the receipt is open annuls it (ZELM_cancellation),
 * so that the register is left with no receipt half made; a receipt
 * already open when this program comes (ZELM_getDocStatus) is left alone.
 *
 * The driver passes texts to the register unchanged, and the register
 * prints code page 866: the texts here are written in UTF-8 and converted
 * before they are sent. The driver's own messages are Windows-1251, and are
 * converted for the terminal.
 *
 * This program does one call after another and stops at the first failure.
 * A lost answer (250) leaves it unknown whether the register did what was
 * asked; a till that must sell exactly once uses the till library, which
 * finds that out (see till_sale.c).
 *
 * Exit status: 0 sold; 1 not sold (the receipt annulled, or never opened).
 *
 * Build it against an installation of the driver:
 *   cc -o driver_sale driver_sale.c $(pkg-config --cflags --libs zelm)
 * and try it on the emulated register, whose paper tape shows the receipt:
 *   zelm-emulator --link /tmp/ttyZELM1 --tape /tmp/tape.txt &
 *   ZELM_COM1=/tmp/ttyZELM1 ./driver_sale 1
 */
#define _POSIX_C_SOURCE 200809L

#include <ZELMEGH.H>

#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The administrator's password as the register leaves the factory; a shop
 * sets its own, and keeps it out of its source code. */
static const char kAdminPassword[] = "0000";

/* The cashier at work: the receipt is opened with the same password. */
static const char kCashierPassword[] = "1234";
static const char kCashierName[] = "Петрова";
enum { kCashierCode = 1 };

/* The section the goods are sold from, and its code. */
static const char kSection[] = "Бакалея";
enum { kSectionCode = 1 };

/* The receipt's lines: a price in roubles, a quantity (pieces, or
 * kilograms to three places), and a percent: below 0 a discount. */
struct goods {
    const char *name;
    double price;
    double quantity;
    int percent;
};
static const struct goods kLines[] = {
    {"Хлеб ржаной", 45.50, 2, 0},
    {"Сыр российский, вес", 899.00, 0.350, -10},
};
enum { kLineCount = sizeof kLines / sizeof kLines[0] };

/* Highest number of the register's operation table. */
enum { kLastOperation = 40 };

/* A text in another code page; the input is returned as it is when iconv
 * cannot convert it, and the caller finds that out from the register. */
static const char *converted(const char *text, const char *to, const char *from, char *out, size_t outSize) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return text;
    char *in = (char *)text;
    size_t inLeft = strlen(text), outLeft = outSize - 1;
    char *o = out;
    const size_t done = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (done == (size_t)-1) return text;
    *o = '\0';
    return out;
}

/* For the register: UTF-8 to code page 866. */
static const char *cp866(const char *utf8, char *out, size_t outSize) {
    return converted(utf8, "CP866", "UTF-8", out, outSize);
}

/* Prints the call's status with the driver's message for it; true for 0. */
static int succeeded(const char *call, StatusCode status) {
    if (status == ZELM_STATUS_OK) {
        printf("%s: 0\n", call);
        return 1;
    }
    char message[256], text[512];
    unsigned int length = sizeof message;
    if (ZELM_getErrorString(message, &length, status) != ZELM_STATUS_OK) message[0] = '\0';
    printf("%s: %u %s\n", call, status, converted(message, "UTF-8", "WINDOWS-1251", text, sizeof text));
    return 0;
}

/* The first entry of the operation table that is a sale, 0 when none is
 * (0 is the cash put into the drawer, never a sale). An entry never
 * written (241) is skipped; any other failure ends the search. */
static unsigned char saleOperation(void) {
    for (unsigned char number = 1; number <= kLastOperation; ++number) {
        unsigned char type = 0;
        char name[20];
        const StatusCode status = ZELM_getOperation(number, &type, name);
        if (status == ZELM_STATUS_NO_SUCH_OPERATION) continue;
        if (!succeeded("ZELM_getOperation", status)) return 0;
        if (type == operSale) {
            char text[64];
            /* Names are kept padded with spaces to their width. */
            for (size_t end = strlen(name); end > 0 && name[end - 1] == ' '; --end) name[end - 1] = '\0';
            printf("operation %u is a sale: %s\n", number, converted(name, "UTF-8", "CP866", text, sizeof text));
            return number;
        }
    }
    printf("the register's operation table holds no sale (operSale)\n");
    return 0;
}

/* Annuls the receipt this program opened, when the register holds one:
 * a header refused part way may have opened it. When the document status
 * cannot be read, the annulment is asked for anyway. */
static void annul(void) {
    unsigned int document = 1;
    if (succeeded("ZELM_getDocStatus", ZELM_getDocStatus(&document)) && document == 0) return;
    succeeded("ZELM_cancellation", ZELM_cancellation());
}

/* The receipt, from its header to its close; the line is open. */
static int sell(unsigned char operation, double cash) {
    /* A receipt some other program left open is not this one's to close,
     * nor to annul. */
    unsigned int document = 0;
    if (!succeeded("ZELM_getDocStatus", ZELM_getDocStatus(&document))) return 0;
    if (document != 0) {
        printf("a document is open on the register already (status %u)\n", document);
        return 0;
    }

    char section[32], name[64];
    if (!succeeded(
            "ZELM_printChequeHeader",
            ZELM_printChequeHeader(0, kCashierPassword, cp866(kSection, section, sizeof section), kSectionCode, 0))) {
        annul();
        return 0;
    }

    for (int i = 0; i < kLineCount; ++i) {
        const struct goods *line = &kLines[i];
        if (!succeeded("ZELM_inputChequeBody",
                       ZELM_inputChequeBody(0, operation, line->percent, cp866(line->name, name, sizeof name), "", "",
                                            line->price, line->quantity))) {
            annul();
            return 0;
        }
    }

    /* The register rounds each line to whole kopecks: this is the total
     * to take money for. */
    double subtotal = 0;
    if (!succeeded("ZELM_getResult", ZELM_getResult(&subtotal))) {
        annul();
        return 0;
    }
    printf("subtotal %.2f\n", subtotal);

    if (!succeeded("ZELM_closeCheque", ZELM_closeCheque(0, 0, "", cash, 0, 0, 0))) {
        annul();
        return 0;
    }
    printf("paid %.2f, change %.2f\n", cash, cash - subtotal);
    return 1;
}

int main(int argc, char **argv) {
    const int port = argc > 1 ? atoi(argv[1]) : 1;
    const double cash = argc > 2 ? atof(argv[2]) : 400.00;
    if (port < 1 || port > 255 || argc > 3) {
        fprintf(stderr, "usage: driver_sale [PORT [CASH]], PORT 1 to 255\n");
        return 1;
    }

    if (!succeeded("ZELM_connect", ZELM_connect((unsigned char)port))) return 1;

    int sold = 0;
    const unsigned char operation = saleOperation();
    char cashier[32];
    if (operation != 0 && succeeded("ZELM_login", ZELM_login(kAdminPassword, kCashierPassword,
                                                             cp866(kCashierName, cashier, sizeof cashier), kCashierCode,
                                                             0, NULL, modeLogin)))
        sold = sell(operation, cash);

    /* Closed whatever happened: a line left open refuses the next connect
     * (253), in this process, until it is closed. */
    succeeded("ZELM_disconnect", ZELM_disconnect());
    return sold ? 0 : 1;
}
