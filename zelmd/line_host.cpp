// SPDX-License-Identifier: MIT
#include "line_host.h"

#include "driver_calls.h"
#include "register_info.h"
#include "sale_json.h"
#include "outcome_json.h"

#include <zelm_till.hpp>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>

namespace zelmd {

using namespace zelm::till_json;

using nlohmann::json;

class LineHostState {
public:
    zelm::Till till;
};

namespace {

json withSale(LineHostState &s, json reply) {
    if (s.till.isOpen()) {
        zelm_sale_info info = s.till.saleInfo();
        reply["sale"] = saleInfoJson(info);
    }
    return reply;
}

json notOpen() { return {{"outcome", refusal(201, "the register's line is not open")}}; }

json open(LineHostState &s, const json &r) {
    s.till.close();
    zelm::Till::Options options;
    options.device = r.value("device", "");
    options.port = r.value("port", 0u);
    options.stateFile = r.value("state_file", "");
    options.syncStateFile = true;
    const zelm::Outcome o = s.till.open(options);
    return withSale(s, {{"outcome", outcomeJson(o)}});
}

json status(LineHostState &s) {
    zelm_status st{};
    const zelm::Outcome o = s.till.status(st);
    json reply{{"outcome", outcomeJson(o)}};
    if (o.done()) reply["status"] = statusJson(st);
    return withSale(s, reply);
}

// A sale the register refuses because the cashier is not at work (148)
// goes again after logging the cashier in, when the request brought the
// administrator's password. It goes again whatever the log-in's outcome:
// a log-in whose answer was lost may have taken, and a sale refused again
// leaves nothing.
json sell(LineHostState &s, const json &r) {
    const zelm::Sale sale = saleFromCanonical(r.at("sale"), r.at("id").get<std::string>());
    zelm::Outcome o = s.till.sell(sale);
    json reply;
    const std::string admin = r.value("admin_password", "");
    if (o.refused() && o.code() == 148 && !admin.empty() && s.till.saleInfo().state != ZELM_SALE_UNSETTLED) {
        const zelm::Outcome login = s.till.logIn(admin, sale.cashier);
        reply["login"] = outcomeJson(login);
        o = s.till.sell(sale);
    }
    reply["outcome"] = outcomeJson(o);
    return withSale(s, reply);
}

json resume(LineHostState &s, const json &r) {
    zelm_sale_info info{};
    const zelm::Outcome o =
        s.till.resume(r.value("choice", "") == "annul" ? ZELM_RESUME_ANNUL : ZELM_RESUME_CONTINUE, &info);
    return {{"outcome", outcomeJson(o)}, {"sale", saleInfoJson(info)}};
}

// The receipt open on the register goes: one this till left unsettled, or
// one it found open, is settled by annulling it; its own open sale is
// annulled; a receipt opened since through the driver's functions, which
// the till cannot know, is cancelled through the driver.
json annul(LineHostState &s) {
    const zelm_sale_info info = s.till.saleInfo();
    if (info.state == ZELM_SALE_UNSETTLED || info.foreign) return resume(s, {{"choice", "annul"}});
    if (info.state == ZELM_SALE_OPEN) return withSale(s, {{"outcome", outcomeJson(s.till.annul())}});
    zelm_status status{};
    const zelm::Outcome polled = s.till.status(status);
    if (!polled.done()) return withSale(s, {{"outcome", outcomeJson(polled)}});
    if (!status.document_open) return withSale(s, {{"outcome", refusal(148, "no receipt is open on the register")}});
    const zelm::calls::CallResult r = zelm::calls::call(*zelm::calls::find("cancellation"), json::object());
    const int code = r.ok ? r.reply.value("status", 255) : 255;
    json outcome =
        code == 0 ? json{{"result", "done"}, {"code", 0}, {"name", "OK"}, {"message", r.reply.value("message", "")}}
                  : refusal(static_cast<unsigned char>(code), "the register did not annul its receipt");
    if (code == 250) outcome["result"] = "unknown";
    return withSale(s, {{"outcome", outcome}});
}

json report(LineHostState &s, const json &r) {
    const std::string admin = r.value("admin_password", "");
    const zelm::Outcome o = r.value("kind", "") == "z" ? s.till.zReport(admin) : s.till.xReport(admin);
    return withSale(s, {{"outcome", outcomeJson(o)}});
}

json print(LineHostState &s, const json &r) {
    std::size_t printed = 0;
    zelm::Outcome o{};
    for (const json &line : r.at("lines")) {
        o = s.till.printLine(line.get<std::string>());
        if (!o.done()) break;
        ++printed;
    }
    return withSale(s, {{"outcome", outcomeJson(o)}, {"printed", printed}});
}

json call(LineHostState &s, const json &r) {
    const zelm::calls::Function *f = zelm::calls::find(r.value("function", ""));
    if (!f) return {{"outcome", refusal(243, "no driver function has that name", "function")}};
    const zelm::calls::CallResult result = zelm::calls::call(*f, r.value("args", json::object()));
    if (!result.ok) return {{"bad_request", {{"field", result.field}, {"message", result.error}}}};
    return withSale(s, {{"reply", result.reply}});
}

} // namespace

json serveLineRequest(LineHostState &s, const json &r) {
    const std::string op = r.value("op", "");
    if (op == "open") return open(s, r);
    if (op == "close") {
        s.till.close();
        return {{"closed", true}};
    }
    if (!s.till.isOpen()) return notOpen();
    if (op == "status") return status(s);
    if (op == "sale_info") return withSale(s, json::object());
    if (op == "sell") return sell(s, r);
    if (op == "resume") return resume(s, r);
    if (op == "annul") return annul(s);
    if (op == "report") return report(s, r);
    if (op == "print") return print(s, r);
    if (op == "call") return call(s, r);
    if (op == "info") return withSale(s, readRegisterInfo(s.till));
    return {{"outcome", refusal(243, "the line host has no request \"" + op + "\"", "op")}};
}

int runLineHost() {
    // The host never outlives the service, whose worker alone may speak
    // for the register; a service killed outright takes its hosts along.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) return 1;
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    LineHostState state;
    std::string line;
    while (std::getline(std::cin, line)) {
        json reply;
        try {
            reply = serveLineRequest(state, json::parse(line));
        } catch (const std::exception &e) {
            reply = {{"outcome", refusal(243, std::string("the line host could not read the request: ") + e.what())}};
        }
        std::cout << reply.dump() << '\n' << std::flush;
        if (!std::cout) return 1;
    }
    state.till.close();
    return 0;
}

} // namespace zelmd
