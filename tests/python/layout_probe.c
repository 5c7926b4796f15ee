/* SPDX-License-Identifier: MIT */
/* The C structures of the till library and of the driver as the compiler
 * lays them out: each one's size and its fields' offsets, as one JSON
 * object, for the Python package's ctypes structures to be compared with. */
#include <stddef.h>
#include <stdio.h>

#include <ZELMEGH.H>
#include <zelm_till.h>

/* structs counts the structures begun so far and fields counts the fields of the current one. Both
   only decide whether a ", " separator is printed before the next item. */
static int structs, fields;

/* The first structure opens the outer JSON object with "{" and later ones start with ", ". Each
   prints its size and leaves a "fields" object open for field(). Resetting fields keeps the first
   field of each structure free of a comma. */
static void begin(const char *name, size_t size) {
    printf("%s\"%s\": {\"size\": %zu, \"fields\": {", structs++ ? ", " : "{", name, size);
    fields = 0;
}

/* Prints "name": offset, putting ", " before every field but the first of its structure. */
static void field(const char *name, size_t offset) { printf("%s\"%s\": %zu", fields++ ? ", " : "", name, offset); }

/* Closes the fields object and the structure's object, so every begin() must be matched by one
   end() or the JSON is malformed. */
static void end(void) { printf("}}"); }

/* #T turns the type into its spelled name, so each JSON key matches the C type exactly. */
#define BEGIN(T) begin(#T, sizeof(T))
/* offsetof gives the field's byte offset within T, and #f gives the key. */
#define FIELD(T, f) field(#f, offsetof(T, f))

/* Prints the layout as one line, shaped like {"zelm_outcome": {"size": S, "fields": {"result": 0,
   ...}}, ...}, with the types in the order listed here. */
int main(void) {
    BEGIN(zelm_outcome);
    FIELD(zelm_outcome, result);
    FIELD(zelm_outcome, code);
    FIELD(zelm_outcome, name);
    FIELD(zelm_outcome, message);
    FIELD(zelm_outcome, field);
    FIELD(zelm_outcome, detail);
    FIELD(zelm_outcome, pending);
    end();
    BEGIN(zelm_till_options);
    FIELD(zelm_till_options, device);
    FIELD(zelm_till_options, port);
    FIELD(zelm_till_options, state_file);
    FIELD(zelm_till_options, sync_state_file);
    end();
    BEGIN(zelm_cashier);
    FIELD(zelm_cashier, password);
    FIELD(zelm_cashier, name);
    FIELD(zelm_cashier, code);
    end();
    BEGIN(zelm_line);
    FIELD(zelm_line, kind);
    FIELD(zelm_line, operation);
    FIELD(zelm_line, name);
    FIELD(zelm_line, code);
    FIELD(zelm_line, article);
    FIELD(zelm_line, price);
    FIELD(zelm_line, quantity);
    FIELD(zelm_line, percent);
    end();
    BEGIN(zelm_payment);
    FIELD(zelm_payment, cash);
    FIELD(zelm_payment, cashless);
    FIELD(zelm_payment, credit);
    FIELD(zelm_payment, container);
    FIELD(zelm_payment, bill_number);
    FIELD(zelm_payment, percent);
    FIELD(zelm_payment, taxes);
    end();
    BEGIN(zelm_sale);
    FIELD(zelm_sale, id);
    FIELD(zelm_sale, cashier);
    FIELD(zelm_sale, section);
    FIELD(zelm_sale, section_code);
    FIELD(zelm_sale, lines);
    FIELD(zelm_sale, line_count);
    FIELD(zelm_sale, payment);
    end();
    BEGIN(zelm_sale_info);
    FIELD(zelm_sale_info, state);
    FIELD(zelm_sale_info, id);
    FIELD(zelm_sale_info, lines);
    FIELD(zelm_sale_info, subtotal);
    FIELD(zelm_sale_info, foreign);
    end();
    BEGIN(zelm_status);
    FIELD(zelm_status, running);
    FIELD(zelm_status, printer);
    FIELD(zelm_status, printer_text);
    FIELD(zelm_status, flags);
    FIELD(zelm_status, shift_open);
    FIELD(zelm_status, document_open);
    FIELD(zelm_status, fiscal);
    FIELD(zelm_status, journal_active);
    FIELD(zelm_status, document);
    end();
    BEGIN(DateTimeRecord);
    FIELD(DateTimeRecord, day);
    FIELD(DateTimeRecord, month);
    FIELD(DateTimeRecord, year);
    FIELD(DateTimeRecord, hour);
    FIELD(DateTimeRecord, minute);
    end();
    BEGIN(FactoryName);
    FIELD(FactoryName, fName1);
    FIELD(FactoryName, fName2);
    FIELD(FactoryName, fName3);
    FIELD(FactoryName, fName4);
    end();
    BEGIN(DiagnosticRecord);
    FIELD(DiagnosticRecord, totalNumDoc);
    FIELD(DiagnosticRecord, totalNumSmen);
    FIELD(DiagnosticRecord, blocking);
    FIELD(DiagnosticRecord, ncheck);
    FIELD(DiagnosticRecord, ncdz);
    FIELD(DiagnosticRecord, ncdn);
    FIELD(DiagnosticRecord, ncda);
    FIELD(DiagnosticRecord, ncdzpd);
    FIELD(DiagnosticRecord, nsn);
    FIELD(DiagnosticRecord, numDayResults);
    FIELD(DiagnosticRecord, day);
    FIELD(DiagnosticRecord, month);
    FIELD(DiagnosticRecord, year);
    FIELD(DiagnosticRecord, numReg);
    FIELD(DiagnosticRecord, numLastReport);
    end();
    /* Closes the outer object opened by the first begin() and ends the single output line. */
    printf("}\n");
    return 0;
}
