// SPDX-License-Identifier: MIT
#include "cmdtestfr.h"

#include "pages/commandpage.h"

namespace {
// The record's fields in order, with the output each goes to.
struct Field {
    // Name of the page output that shows this field.
    const char *output;
    // Pointer to the int member of the record; record.*value fetches it.
    int DiagnosticRecord::*value;
};
// The rows' order is the order in which the outputs are written; a new record field needs its own
// row here to be shown.
constexpr Field kFields[] = {
    {"TSTtotalNumDoc", &DiagnosticRecord::totalNumDoc},
    {"TSTtotalNumSmen", &DiagnosticRecord::totalNumSmen},
    {"TSTblocking", &DiagnosticRecord::blocking},
    {"TSTncheck", &DiagnosticRecord::ncheck},
    {"TSTncdz", &DiagnosticRecord::ncdz},
    {"TSTncdn", &DiagnosticRecord::ncdn},
    {"TSTncda", &DiagnosticRecord::ncda},
    {"TSTncdzpd", &DiagnosticRecord::ncdzpd},
    {"TSTnsn", &DiagnosticRecord::nsn},
    {"TSTnumDayResults", &DiagnosticRecord::numDayResults},
    {"TSTday", &DiagnosticRecord::day},
    {"TSTmonth", &DiagnosticRecord::month},
    {"TSTyear", &DiagnosticRecord::year},
    {"TSTnumReg", &DiagnosticRecord::numReg},
    {"TSTnumLastReport", &DiagnosticRecord::numLastReport},
};
} // namespace

quint8 CmdTestFR::internalCommand() {
    DiagnosticRecord record{};
    const StatusCode status = call<decltype(ZELM_testFR)>(&record);
    // Outputs change only on status 0, so a failed call leaves the previous values.
    if (status == 0)
        for (const Field &field : kFields)
            page()->showText(field.output, QString::number(static_cast<quint32>(record.*field.value)));
    return status;
}
