// SPDX-License-Identifier: MIT
// Opening a till, and what it offers besides the sale: log-ins, reports,
// printed lines, the register's status and its tables, every text in UTF-8.
#include "till.h"

#include "text_codec.h"

#include <ZELMEGH.H>

namespace zelm::till {
namespace {

// A step of these outside a receipt cannot be checked afterwards: when the
// line fails, whether it was done is not known.
Outcome fromStatus(Status s, const std::string &pending) {
    if (s == 0) return done();
    // A lost answer outside a receipt is reported as unknown, naming `pending` as the step whose
    // effect is not known; any other non-zero status is one the register answered with, so it
    // comes back refused.
    if (isLineFailure(s)) return unknown(s, pending);
    return refused(s);
}

} // namespace

Outcome Till::open(const Options &options, std::unique_ptr<Till> &till) {
    // Cleared first, so the caller's pointer stays empty on every path but the final success.
    till.reset();
    Status s = 0;
    // A device path takes precedence over the port number; the port's range is only checked when
    // no device is given, since it must fit the unsigned char the driver takes.
    if (!options.device.empty())
        s = ZELM_connectDevice(options.device.c_str());
    else if (options.port < 1 || options.port > 255)
        return refused(ZELM_STATUS_BAD_PARAMETER, "port", "a port is numbered 1 to 255");
    else
        s = ZELM_connect(static_cast<unsigned char>(options.port));
    // The field named is whichever of the two lines was used to connect.
    if (s != 0) return refused(s, options.device.empty() ? "port" : "device");

    // Built with new because the constructor is private.
    std::unique_ptr<Till> opened(new Till);
    // The state file is opened before findUnsettledSale, which reads the sale record from it.
    if (!options.stateFile.empty() && !opened->stateFile_.open(options.stateFile, options.syncStateFile)) {
        ZELM_disconnect();
        return refused(ZELM_STATUS_BAD_PARAMETER, "state_file",
                       "the state file cannot be opened, or another till holds it: " + options.stateFile);
    }
    if (Outcome o = opened->findUnsettledSale(); !o.done()) {
        ZELM_disconnect();
        return o;
    }
    // Ownership passes to the caller only after the line, the state file and the unsettled-sale
    // check have all succeeded.
    till = std::move(opened);
    return done();
}

// The failure paths in open hand back before assigning `till`, so this destructor runs for them
// too, when `opened` goes out of scope.
Till::~Till() { ZELM_disconnect(); }

// A sale the state file holds was not settled by the process that wrote it;
// a receipt open on the register with no such record is foreign.
Outcome Till::findUnsettledSale() {
    unsigned int document = 0;
    const Status s = link_.documentStatus(document);
    if (isLineFailure(s)) return unknown(s, "reading the register's document status");
    // A strict register refuses the read while a run of commands waits for
    // its next one: a receipt is open.
    const bool receiptOpen = s == ZELM_STATUS_FORBIDDEN_COMMAND || (s == 0 && document != 0);
    // Any refusal other than the forbidden-command one stops open, so no till is handed out.
    if (s != 0 && s != ZELM_STATUS_FORBIDDEN_COMMAND) return refused(s);
    std::optional<SaleRecord> record = stateFile_.read();
    // A recorded step takes precedence: an open receipt is then taken as that sale's, and only
    // without a record does it count as foreign.
    if (record && record->step != Step::None) {
        sale_ = std::move(record);
        unsettled_ = true;
    } else if (receiptOpen) {
        foreign_ = true;
        unsettled_ = true;
    }
    return done();
}

Outcome Till::logIn(const std::string &adminPassword, const Cashier &cashier) {
    std::lock_guard lock(mutex_);
    Outcome error;
    const std::string admin = toRegister(adminPassword, {"admin_password", 4, true}, error);
    // Each conversion runs only while the previous ones succeeded, so `error` names the first
    // field that failed.
    const std::string password = error.done() ? toRegister(cashier.password, {"cashier.password", 4, true}, error) : "";
    const std::string name = error.done() ? toRegister(cashier.name, {"cashier.name", 10, true}, error) : "";
    if (!error.done()) return error;
    return fromStatus(ZELM_login(admin.c_str(), password.c_str(), name.c_str(), cashier.code, 0, "", modeLogin),
                      "log-in");
}

Outcome Till::report(const std::string &adminPassword, bool closesShift) {
    std::lock_guard lock(mutex_);
    // Reports are refused while a sale is open or unsettled.
    if (Outcome o = checkNoSale(); !o.done()) return o;
    Outcome error;
    const std::string admin = toRegister(adminPassword, {"admin_password", 4, true}, error);
    if (!error.done()) return error;
    if (!closesShift) return fromStatus(ZELM_blanking(admin.c_str(), modeView), "the readings report");

    // Whether the shift was open before the Z report is read first, so that a lost answer can be
    // judged by comparing afterwards.
    unsigned int wasOpen = 0;
    if (Status s = ZELM_isSmenaOpen(&wasOpen); s != 0) return fromStatus(s, "closing the shift");
    const Status s = ZELM_blanking(admin.c_str(), modeBlank);
    // A status the register answered with is final; only a lost answer goes on to the probe below.
    if (!isLineFailure(s)) return fromStatus(s, {});
    // The shift's closing shows: its receipt count is 0 afterwards.
    unsigned int open = 0;
    for (int attempt = 0; attempt < RegisterLink::kReadAttempts; ++attempt) {
        const Status probe = ZELM_isSmenaOpen(&open);
        // Done only if the shift was open before and is closed now; otherwise the report is taken
        // as not done and refused with the original status.
        if (probe == 0) return wasOpen != 0 && open == 0 ? done() : refused(s);
        // A refusal of the probe itself ends the polling and leaves the outcome unknown.
        if (!isLineFailure(probe)) break;
    }
    return unknown(s, "closing the shift");
}

Outcome Till::printLine(const std::string &text) {
    std::lock_guard lock(mutex_);
    Outcome error;
    // The width is 250 and the field is not required, so an empty line passes.
    const std::string line = toRegister(text, {"text", 250, false}, error);
    if (!error.done()) return error;
    return fromStatus(ZELM_printText(line.c_str()), "the printed line");
}

Outcome Till::printBytes(const std::string &text) {
    std::lock_guard lock(mutex_);
    Outcome error;
    // Windows-1251 is one byte per character, so a text checked against the 250-character width
    // fits the unsigned char size below.
    std::string bytes = toDriverBuffer(text, {"text", 250, true, true}, error);
    if (!error.done()) return error;
    return fromStatus(ZELM_printTextBuffer(bytes.data(), static_cast<unsigned char>(bytes.size())), "the printed text");
}

Outcome Till::status(RegisterStatus &out) {
    std::lock_guard lock(mutex_);
    // Cleared first so a failed poll leaves zeros.
    out = {};
    unsigned char running = 0, printer = 0;
    unsigned int flags = 0;
    Status s = 0;
    // The poll is retried only while the line fails, up to kReadAttempts, and stops at the first
    // answer.
    for (int attempt = 0; attempt < RegisterLink::kReadAttempts; ++attempt)
        if (!isLineFailure(s = ZELM_isAlive(&running, &printer, &flags))) break;
    // The document status is read only after a successful poll; `out` is filled only when both
    // succeed.
    if (s == 0) s = link_.documentStatus(out.document);
    if (s != 0) return fromStatus(s, {});
    out.running = running;
    out.printer = printer;
    out.flags = flags;
    return done();
}

Outcome Till::enterpriseName(std::array<std::string, 4> &lines) {
    std::lock_guard lock(mutex_);
    lines = {};
    FactoryName name{};
    if (Status s = ZELM_getFactoryName(&name); s != 0) return fromStatus(s, {});
    const char *fields[4] = {name.fName1, name.fName2, name.fName3, name.fName4};
    // The padding is stripped from each 866 field before it is decoded to UTF-8.
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = fromRegister(withoutPadding(fields[i]));
    return done();
}

Outcome Till::operation(unsigned int number, unsigned int &type, std::string &name) {
    std::lock_guard lock(mutex_);
    type = 0;
    name.clear();
    // The range is checked before the cast to unsigned char, so a number such as 300 cannot wrap
    // to a valid entry.
    if (number > 40) return refused(ZELM_STATUS_BAD_PARAMETER, "number", "an operation is numbered 0 to 40");
    unsigned char t = 0;
    char text[20] = {};
    if (Status s = ZELM_getOperation(static_cast<unsigned char>(number), &t, text); s != 0) return fromStatus(s, {});
    type = t;
    name = fromRegister(withoutPadding(text));
    return done();
}

Outcome Till::tax(unsigned int number, unsigned int &rate, std::string &name) {
    std::lock_guard lock(mutex_);
    rate = 0;
    name.clear();
    // Tax entries start at 1, unlike operations, which start at 0.
    if (number < 1 || number > 8) return refused(ZELM_STATUS_BAD_PARAMETER, "number", "a tax is numbered 1 to 8");
    unsigned char r = 0;
    char text[19] = {};
    if (Status s = ZELM_getTax(static_cast<unsigned char>(number), &r, text); s != 0) return fromStatus(s, {});
    rate = r;
    name = fromRegister(withoutPadding(text));
    return done();
}

} // namespace zelm::till
