/* SPDX-License-Identifier: MIT */
/*
 * zelm_till.h - selling on the ZELM fiscal register from a till, exactly once.
 *
 * A layer over the driver (ZELMEGH.H) for the programs that shops run:
 *
 *   - Texts are UTF-8. They are converted to the register's code page 866
 *     (to Windows-1251 for zelm_till_print_bytes, which the driver converts
 *     further), and texts read from the register come back in UTF-8. A
 *     character the register cannot print is refused, naming the field; it
 *     is never replaced by "?".
 *   - Money is whole kopecks and quantities whole thousandths (1500 is 1.5
 *     kg), in 64-bit integers: no binary floating point crosses this
 *     interface. zelm_line_amount and zelm_total_with_percent round exactly
 *     as the register does, so the total a till computes is the total the
 *     register prints.
 *   - Every call ends in one of three outcomes: ZELM_DONE; ZELM_REFUSED,
 *     with the status code, its name and its message, when the register or
 *     this library turned the request down and nothing of it is left on the
 *     register; ZELM_UNKNOWN, only when the register could not be reached to
 *     find out what it did, with what is pending.
 *   - A sale is one object: opened with its cashier, goods lines added, its
 *     subtotal read, paid or annulled. When an answer is lost inside a step,
 *     the library asks the register whether the step took effect (document
 *     state, subtotal) and goes on from there. It never sends again a step
 *     the register took, and never reports as done a step it did not take.
 *   - A sale left UNKNOWN (the line died, or the till's process was killed)
 *     is settled by zelm_till_resume once the register answers again:
 *     continued to its close, or annulled, as the caller chooses. With a
 *     state file (zelm_till_options.state_file) this works across a restart
 *     of the till's process.
 *
 * The driver holds one serial port per process, so a process has at most
 * one open till. A till's calls may come from any thread; they are
 * serialised.
 */
#ifndef ZELM_TILL_H
#define ZELM_TILL_H

#include <stddef.h>

#if defined(__GNUC__)
#  define ZELM_TILL_API __attribute__((visibility("default")))
#else
#  define ZELM_TILL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* How a call ended. */
typedef enum zelm_result {
    ZELM_DONE = 0,    /* it happened, on the register */
    ZELM_REFUSED = 1, /* it did not happen, and left nothing behind */
    ZELM_UNKNOWN = 2  /* the register could not be reached to find out */
} zelm_result;

/* What a call says about how it ended. Every text is UTF-8 and
 * NUL-terminated; texts that do not apply are empty. */
typedef struct zelm_outcome {
    zelm_result result;
    /* The status code, in the driver's numbering (ZELMEGH.H): 0 when done;
     * the register's or the driver's code when refused; for UNKNOWN the
     * code of the last failed exchange (usually 250). Input this library
     * refuses before sending anything gets 243 (a number out of range or
     * missing), 244 (a text too long), 245 (a required text empty) or 137
     * (a text that is not UTF-8, or holds a character the register cannot
     * print). */
    unsigned char code;
    char name[40];     /* the code's name: "OK", "LINK_DEAD", ... */
    char message[256]; /* the driver's message for the code, in UTF-8 */
    char field[64];    /* for refused input: the field, e.g. "lines[2].name" */
    char detail[256];  /* what went wrong, in a sentence */
    char pending[128]; /* for UNKNOWN: the step whose effect is not known */
} zelm_outcome;

/* An open till; opaque. */
typedef struct zelm_till zelm_till;

typedef struct zelm_till_options {
    /* The register's line: device, when not NULL nor empty (a path such as
     * /dev/serial/by-id/...), else port (1 to 255, as ZELM_connect takes
     * it). */
    const char *device;
    unsigned int port;
    /* A file where the sale under way is recorded before each of its steps,
     * so that a sale interrupted by the death of the till's process can be
     * resumed by the next one. NULL or empty: kept in memory only. */
    const char *state_file;
    /* Non-zero: each record is flushed to the disk (fdatasync) before the
     * step it announces, so that a power cut cannot lose it either. */
    int sync_state_file;
} zelm_till_options;

/* Opens the register's line and looks for an unsettled sale: one recorded
 * in the state file, or a receipt the register holds open. *till is set on
 * ZELM_DONE only. Refused with 253 while another till of this process is
 * open, 201 when the device cannot be opened; UNKNOWN when the register
 * does not answer (the till is then not opened). */
ZELM_TILL_API zelm_outcome zelm_till_open(zelm_till **till, const zelm_till_options *options);

/* Closes the line and frees the till. A sale left open stays open on the
 * register (and in the state file) for the next open to resume. */
ZELM_TILL_API void zelm_till_close(zelm_till *till);

/* ---- The sale ---------------------------------------------------------- */

typedef struct zelm_cashier {
    const char *password; /* 1 to 4 characters */
    const char *name;     /* 1 to 10 characters; used when logging in */
    unsigned char code;   /* the cashier's code; used when logging in */
} zelm_cashier;

typedef enum zelm_line_kind {
    ZELM_LINE_SALE = 0,  /* goods sold */
    ZELM_LINE_RETURN = 1 /* goods taken back: the line counts below zero */
} zelm_line_kind;

/* One goods line. Its amount is zelm_line_amount(price, quantity, percent). */
typedef struct zelm_line {
    zelm_line_kind kind;
    unsigned int operation; /* the entry of the register's operation table,
                               0 to 40; the emulated register sells under 1 */
    const char *name;       /* 1 to 30 characters */
    const char *code;       /* 0 to 10 characters; NULL for none */
    const char *article;    /* 0 to 20 characters; NULL for none */
    long long price;        /* kopecks, 0 to 9 999 999 999 */
    long long quantity;     /* thousandths, 1 to 99 999 999 */
    int percent;            /* markup above 0, discount below; -100 to 127 */
} zelm_line;

/* How a receipt is paid and closed. */
typedef struct zelm_payment {
    long long cash;          /* kopecks; what the customer hands over, change
                               included */
    long long cashless;      /* kopecks */
    long long credit;        /* kopecks */
    long long container;     /* kopecks, container (tare) returned */
    const char *bill_number; /* the document of a cashless or credit payment:
                               required exactly when either is not 0; at
                               most 20 characters */
    int percent;             /* receipt-wide markup (above 0) or discount
                               (below 0), -100 to 127; 0 for none */
    unsigned char taxes;     /* taxes the total includes: bit 0 tax 1 ... */
} zelm_payment;

/* A whole sale, for zelm_till_sell. */
typedef struct zelm_sale {
    const char *id; /* the caller's name for the sale (up to 63
                              characters), kept in the state file; may be NULL */
    zelm_cashier cashier;
    const char *section; /* the section's name, 1 to 20 characters */
    unsigned char section_code;
    const zelm_line *lines;
    size_t line_count; /* at least 1 */
    zelm_payment payment;
} zelm_sale;

/* Opens a receipt in the cashier's name (who must be at work on the
 * register: see zelm_till_login) and prints its header. Refused with 148
 * while another sale is unsettled (resume it first). */
ZELM_TILL_API zelm_outcome zelm_sale_open(zelm_till *till, const char *id, const zelm_cashier *cashier,
                                          const char *section, unsigned char section_code);

/* Adds one goods line to the open receipt. A line whose amount is 0 is
 * refused: the register's subtotal could not tell whether it was taken. */
ZELM_TILL_API zelm_outcome zelm_sale_add(zelm_till *till, const zelm_line *line);

/* The register's subtotal of the open receipt, in kopecks. */
ZELM_TILL_API zelm_outcome zelm_sale_subtotal(zelm_till *till, long long *kopecks);

/* Pays and closes the receipt. Refused before anything is sent when the
 * payments fall short of the total (131), or when non-cash money goes
 * beyond it (the register gives change in cash only). */
ZELM_TILL_API zelm_outcome zelm_sale_pay(zelm_till *till, const zelm_payment *payment);

/* Annuls the open receipt: nothing of it counts. */
ZELM_TILL_API zelm_outcome zelm_sale_annul(zelm_till *till);

/* Open, every line, pay: the whole sale in one call. On REFUSED the
 * receipt has been annulled, or was never opened: nothing is left. */
ZELM_TILL_API zelm_outcome zelm_till_sell(zelm_till *till, const zelm_sale *sale);

/* ---- Settling a sale whose outcome was unknown ------------------------- */

typedef enum zelm_sale_state {
    ZELM_SALE_NONE = 0,     /* no sale under way, or it left nothing behind */
    ZELM_SALE_OPEN = 1,     /* the receipt is open; go on adding or paying */
    ZELM_SALE_CLOSED = 2,   /* paid and closed, once */
    ZELM_SALE_ANNULLED = 3, /* annulled: nothing of it counts */
    ZELM_SALE_UNSETTLED = 4 /* its outcome is not known: resume it */
} zelm_sale_state;

typedef struct zelm_sale_info {
    zelm_sale_state state;
    char id[64];        /* the sale's id as it was given */
    size_t lines;       /* lines the register holds */
    long long subtotal; /* their sum, kopecks */
    int foreign;        /* 1: a receipt open on the register that no
                                sale of this till (or its state file) knows */
} zelm_sale_info;

/* The sale under way or last settled, as this till knows it. */
ZELM_TILL_API void zelm_till_sale_info(zelm_till *till, zelm_sale_info *info);

typedef enum zelm_resume_choice {
    ZELM_RESUME_CONTINUE = 0, /* finish what was asked: a whole sale is
                                 closed (sold from its start when nothing
                                 of it reached the register); one built
                                 step by step is left open with the lines
                                 the register took */
    ZELM_RESUME_ANNUL = 1     /* annul the receipt, unless the register has
                                 already taken its payment: then it is closed */
} zelm_resume_choice;

/* Settles an unsettled sale (ZELM_SALE_UNSETTLED, or a foreign receipt):
 * finds out from the register what it took, then continues or annuls.
 * info, when not NULL, receives the sale's state afterwards. DONE with
 * ZELM_SALE_NONE when nothing was unsettled or the sale left nothing on the
 * register (it may be sold again); UNKNOWN while the register cannot be
 * reached. A foreign receipt can only be annulled. */
ZELM_TILL_API zelm_outcome zelm_till_resume(zelm_till *till, zelm_resume_choice choice, zelm_sale_info *info);

/* ---- Money ------------------------------------------------------------- */

/* price x quantity/1000, raised or lowered by percent, in kopecks, rounded
 * half a kopeck away from zero, as the register rounds each line: 1.005 x
 * 1 gives 1.01; 10.00 with -33 % gives 6.70. -1 when an argument is out of
 * its range or the amount goes beyond 9 999 999 999. */
ZELM_TILL_API long long zelm_line_amount(long long price, long long quantity, int percent);

/* A total raised or lowered by a receipt-wide percent, rounded as the
 * register rounds it (half a kopeck away from zero). */
ZELM_TILL_API long long zelm_total_with_percent(long long total, int percent);

/* Reads a decimal amount ("12.5", "1234.56", "-3") into kopecks, or a
 * quantity ("0.75", "2") into thousandths. Refused (243) when the text is
 * not a number, has more decimal places than the register keeps (2 for
 * money, 3 for quantities) or is out of range; the field named is `field`. */
ZELM_TILL_API zelm_outcome zelm_parse_money(const char *text, const char *field, long long *kopecks);
ZELM_TILL_API zelm_outcome zelm_parse_quantity(const char *text, const char *field, long long *thousandths);

/* ---- Beyond sales ------------------------------------------------------ */

/* Logs the cashier in, with the administrator's password. */
ZELM_TILL_API zelm_outcome zelm_till_login(zelm_till *till, const char *admin_password, const zelm_cashier *cashier);

/* The shift's readings (X report; the shift stays open), or its closing
 * (Z report). Refused with 148 while a sale is open or unsettled. */
ZELM_TILL_API zelm_outcome zelm_till_x_report(zelm_till *till, const char *admin_password);
ZELM_TILL_API zelm_outcome zelm_till_z_report(zelm_till *till, const char *admin_password);

/* Prints one line of text (at most 250 characters) outside a receipt. */
ZELM_TILL_API zelm_outcome zelm_till_print_line(zelm_till *till, const char *text);

/* Prints text straight through the printer's buffer (at most 250 bytes in
 * the register's code page; a "\n" ends a line). */
ZELM_TILL_API zelm_outcome zelm_till_print_bytes(zelm_till *till, const char *text);

/* Printer states of the status poll. */
enum {
    ZELM_PRINTER_READY = 0,
    ZELM_PRINTER_NOT_READY = 8 /* any other value: the printer's own fault code */
};

/* Bits of the status poll's flags word. */
enum {
    ZELM_FLAG_SHIFT_OPEN = 0x0001,    /* a shift is open */
    ZELM_FLAG_DOCUMENT_OPEN = 0x0002, /* a document (receipt) is open */
    ZELM_FLAG_FISCAL = 0x0004,        /* the register is fiscal */
    ZELM_FLAG_JOURNAL_ACTIVE = 0x0008 /* the control journal is active */
};

/* The register's state, from one status poll and its document status. */
typedef struct zelm_status {
    unsigned int running;                                  /* the command still being carried out, 0 idle */
    unsigned int printer;                                  /* ZELM_PRINTER_READY, ZELM_PRINTER_NOT_READY, or
                               the printer's fault code */
    char printer_text[32];                                 /* "ready", "not ready", "fault 5" */
    unsigned int flags;                                    /* the flags word, ZELM_FLAG_* */
    int shift_open, document_open, fiscal, journal_active; /* its bits, 0 or 1 */
    unsigned int document;                                 /* the document status word: 0 none, 1 receipt
                               open, 2 receipt closing */
} zelm_status;

ZELM_TILL_API zelm_outcome zelm_till_status(zelm_till *till, zelm_status *status);

/* The enterprise name printed on every receipt: four lines, UTF-8. */
ZELM_TILL_API zelm_outcome zelm_till_enterprise_name(zelm_till *till, char lines[4][128]);

/* An entry of the operation table (type: the driver's operPut ...
 * operPayment) and of the tax table (rate in percent), names in UTF-8 and
 * without their padding. Refused with 241 and 239 when never written. */
ZELM_TILL_API zelm_outcome zelm_till_operation(zelm_till *till, unsigned int number, unsigned int *type, char name[64]);
ZELM_TILL_API zelm_outcome zelm_till_tax(zelm_till *till, unsigned int number, unsigned int *rate, char name[64]);

/* The name and the UTF-8 message of any status code. */
ZELM_TILL_API void zelm_status_text(unsigned char code, char name[40], char message[256]);

#ifdef __cplusplus
}
#endif

#endif /* ZELM_TILL_H */
