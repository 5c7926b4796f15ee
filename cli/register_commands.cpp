// SPDX-License-Identifier: MIT
// The commands that read the register or act on it outside a sale: status,
// info, annul, settle, the X and Z reports and printing.
#include "cli.h"
#include "outcome_json.h"
#include "register_info.h"
#include "sale_ledger.h"
#include "text_form.h"

#include <iostream>
#include <memory>

namespace zelm::cli {

using nlohmann::json;
using namespace zelm::till_json;

namespace {

// Maps the status's document code: 0, 1 and 2 have names, and any other value reads "unknown".
const char *documentText(unsigned int document) {
    switch (document) {
    case 0: return "none";
    case 1: return "receipt open";
    case 2: return "receipt closing";
    }
    return "unknown";
}

// Names sale.state by its position in kStates. A foreign receipt gets its own wording whatever its
// state, and the text ends by naming the command that can clear it.
std::string saleText(const zelm_sale_info &sale) {
    static const char *const kStates[] = {"none", "open", "closed", "annulled", "unsettled"};
    if (sale.state == ZELM_SALE_NONE && !sale.foreign) return "none";
    std::string text = sale.foreign ? "a receipt no sale of this till knows" : kStates[sale.state];
    // The id is added only when its first character is not the terminator, for example "open
    // (A17)".
    if (*sale.id) text += std::string(" (") + sale.id + ")";
    // Line count and subtotal are added only when the sale has lines, for example ", 3 lines, "
    // followed by the moneyText amount.
    if (sale.lines) text += ", " + std::to_string(sale.lines) + " lines, " + moneyText(sale.subtotal);
    // A receipt no sale of the tool knows can only be annulled.
    if (sale.foreign)
        text += "; annul it with `zelm annul`";
    else if (sale.state == ZELM_SALE_UNSETTLED)
        text += "; settle it with `zelm settle` or `zelm annul`";
    return text;
}

// The status poll comes first. If it fails, only the outcome is reported and the sale is never
// read.
int runStatus(const Global &global) {
    const Output out(global);
    Session session;
    if (!session.open(global, out, true)) return session.exitCode();
    zelm_status status{};
    const zelm::Outcome o = session.till().status(status);
    if (!o.done()) return out.outcome(o, {{"outcome", outcomeJson(o)}}, "");
    const zelm_sale_info sale = session.till().saleInfo();
    Table t;
    t.row("register", session.where())
        .row("shift", status.shift_open ? "open" : "closed")
        .row("document", documentText(status.document))
        .row("printer", status.printer_text)
        .row("fiscal", status.fiscal ? "yes" : "no")
        .row("journal", status.journal_active ? "active" : "not active")
        .row("running", status.running ? "command " + std::to_string(status.running) : "nothing")
        .row("sale", saleText(sale));
    return out.outcome(o, {{"status", statusJson(status)}, {"sale", saleInfoJson(sale)}}, t.text());
}

// An entry that carries an error shows that error. A missing or empty RegNo reads "not
// registered".
std::string registrationText(const json &r) {
    if (r.contains("error")) return valueText(r);
    const std::string number = r.value("RegNo", std::string());
    if (number.empty()) return "not registered";
    return number + " of " + dateText(r["RegDate"]) + ", taxpayer " + r.value("INN", std::string());
}

// Without ahead_seconds only the register's clock is shown. Minutes use integer division, so a gap
// of -150 s reads "2 min behind" and one of 45 s reads "0 min ahead".
std::string clockText(const json &clock) {
    if (!clock.contains("ahead_seconds")) return valueText(clock["register"]);
    const long long ahead = clock["ahead_seconds"].get<long long>();
    std::string text = dateText(clock["register"]) + " against this machine's " + clock.value("host", std::string());
    if (ahead == 0) return text + " (in step, to the minute)";
    const long long size = ahead < 0 ? -ahead : ahead;
    return text + " (" + std::to_string(size / 60) + " min " + (ahead > 0 ? "ahead" : "behind") + ")";
}

// Each field of the info shows either its value or its own error through valueText, so the command
// reports kOk even when some reads failed.
int runInfo(const Global &global) {
    const Output out(global);
    Session session;
    if (!session.open(global, out, false)) return session.exitCode();
    const json info = readRegisterInfo(session.till());
    const json &firmware = info["firmware"];
    const json &shift = info["shift"];
    std::string enterprise;
    // Non-empty enterprise lines are joined with " / ". Empty lines are skipped, so no separator
    // is doubled.
    if (info["enterprise"].is_array())
        for (const json &line : info["enterprise"])
            if (!line.get<std::string>().empty())
                enterprise += (enterprise.empty() ? "" : " / ") + line.get<std::string>();
    Table t;
    t.row("register", session.where())
        .row("firmware", firmware.contains("error") ? valueText(firmware)
                                                    : std::to_string(firmware.value("version", 0)) + " of " +
                                                          firmware.value("date", std::string()))
        .row("serial", valueText(info["serial"]))
        .row("fiscal", valueText(info["fiscal"]))
        .row("registration", registrationText(info["registration"]))
        .row("shift", shift["open"].is_boolean()
                          ? std::string(shift["open"].get<bool>() ? "open" : "closed") + ", number " +
                                valueText(shift["number"]) + ", begun " + dateText(shift["started"])
                          : valueText(shift["open"]))
        .row("cash", info["cash"].is_number() ? moneyText(info["cash"].get<long long>()) : valueText(info["cash"]))
        .row("enterprise", info["enterprise"].is_array() ? enterprise : valueText(info["enterprise"]))
        .row("clock", clockText(info["clock"]));
    out.result(info, t.text());
    return kOk;
}

// Settles the sale left unsettled: continued or annulled.
int runSettle(const Global &global, zelm_resume_choice choice) {
    const Output out(global);
    Session session;
    if (!session.open(global, out, true)) return session.exitCode();
    const zelm_sale_info before = session.till().saleInfo();
    // A sale counts as pending when it is unsettled, still open, or a receipt this till does not
    // know.
    const bool pending = before.state == ZELM_SALE_UNSETTLED || before.state == ZELM_SALE_OPEN || before.foreign;
    // Annulling with nothing pending first polls the register, and refuses with kRefused when no
    // document is open, so resume is not sent for nothing.
    if (!pending && choice == ZELM_RESUME_ANNUL) {
        zelm_status status{};
        const zelm::Outcome polled = session.till().status(status);
        if (!polled.done()) return out.outcome(polled, {{"outcome", outcomeJson(polled)}}, "");
        if (!status.document_open) return out.fail(kRefused, "no receipt is open on the register");
    }
    zelm_sale_info after{};
    const zelm::Outcome o = session.till().resume(choice, &after);
    // A sale settled here is one a repeat of `zelm sell --id` must know about.
    const char *id = *after.id ? after.id : before.id;
    // The record goes to the ledger beside the state file, in a file named with ".sales" appended.
    // It is written only when something was pending, resume succeeded and there is an id, so a
    // later `zelm sell --id` sees the final state.
    if (pending && o.done() && *id) SaleLedger(session.stateFile() + ".sales").record(id, ledgerState(after.state));
    std::string text = !pending ? "nothing to settle" : "the sale is now " + saleText(after);
    return out.outcome(
        o, {{"outcome", outcomeJson(o)}, {"before", saleInfoJson(before)}, {"sale", saleInfoJson(after)}}, text);
}

int runReport(const Global &global, bool closing, const std::string &adminPassword) {
    const Output out(global);
    Session session;
    if (!session.open(global, out, false)) return session.exitCode();
    const zelm::Outcome o = closing ? session.till().zReport(adminPassword) : session.till().xReport(adminPassword);
    return out.outcome(o, {{"outcome", outcomeJson(o)}},
                       closing ? "the shift is closed (Z report printed)" : "X report printed");
}

// With no lines given, stdin is read to its end before the session opens. Printing stops at the
// first line that fails, and printed counts the lines that succeeded before it.
int runPrint(const Global &global, std::vector<std::string> lines, bool raw) {
    const Output out(global);
    if (lines.empty())
        for (std::string line; std::getline(std::cin, line);) lines.push_back(line);
    Session session;
    if (!session.open(global, out, false)) return session.exitCode();
    std::size_t printed = 0;
    zelm::Outcome o{};
    for (const std::string &line : lines) {
        // --raw sends each line with a newline appended as bytes. Otherwise the line goes through
        // printLine.
        o = raw ? session.till().printBytes(line + "\n") : session.till().printLine(line);
        if (!o.done()) break;
        ++printed;
    }
    return out.outcome(o, {{"outcome", outcomeJson(o)}, {"printed", printed}},
                       std::to_string(printed) + (printed == 1 ? " line" : " lines") + " printed");
}

} // namespace

// One shared Options instance serves every subcommand here. x-report and z-report fill the same
// adminPassword field, and CLI11 runs only the subcommand that was given.
void addRegisterCommands(CLI::App &app, Global &global, int &exitCode) {
    // What the options are read into; the callbacks keep it alive.
    struct Options {
        bool annul = false;
        std::string adminPassword;
        std::vector<std::string> lines;
        bool raw = false;
    };
    const auto options = std::make_shared<Options>();

    app.add_subcommand("status", "The register's state: shift, document, printer, and any sale left unsettled")
        ->callback([&] { exitCode = runStatus(global); });
    app.add_subcommand("info", "Firmware, serial number, registration, shift, cash and clock against this machine's")
        ->callback([&] { exitCode = runInfo(global); });
    app.add_subcommand("annul", "Annuls the receipt open on the register (the sale left unsettled, or any other)")
        ->callback([&] { exitCode = runSettle(global, ZELM_RESUME_ANNUL); });

    auto *settle = app.add_subcommand("settle", "Settles a sale whose outcome was unknown: finishes it, or annuls it");
    settle->add_flag("--annul", options->annul, "Annul the sale instead of finishing it (a paid receipt stays closed)");
    settle->callback(
        [&, options] { exitCode = runSettle(global, options->annul ? ZELM_RESUME_ANNUL : ZELM_RESUME_CONTINUE); });

    // Builds x-report and z-report from one definition. closing is captured by value, so each
    // callback keeps its own choice.
    for (const bool closing : {false, true}) {
        auto *report = app.add_subcommand(closing ? "z-report" : "x-report",
                                          closing ? "Closes the shift: prints the Z report"
                                                  : "Prints the shift's readings (X report); the shift stays open");
        addAdminPasswordOption(report, options->adminPassword)->required();
        report->callback([&, options, closing] { exitCode = runReport(global, closing, options->adminPassword); });
    }

    auto *print =
        app.add_subcommand("print", "Prints lines of text outside a receipt (from stdin when none are given)");
    print->add_option("lines", options->lines, "The lines, UTF-8, at most 250 characters each");
    print->add_flag("--raw", options->raw, "Through the printer's buffer, as ZELM_printTextBuffer sends it");
    print->callback([&, options] { exitCode = runPrint(global, options->lines, options->raw); });
}

} // namespace zelm::cli
