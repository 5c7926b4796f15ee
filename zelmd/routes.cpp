// SPDX-License-Identifier: MIT
// The routes' handlers, and the table that names them.
#include "http_api.h"

#include "line_client.h"
#include "sale_json.h"
#include "status_page.h"
#include "outcome_json.h"

#include "driver_calls.h"

#include <algorithm>

namespace zelmd {

using namespace zelm::till_json;

using nlohmann::json;

namespace {

Reply error(int status, const std::string &message, const std::string &field = {}) {
    // Errors share one body shape: {"error": {"status", "message"}} plus "field" when one is
    // named.
    json e{{"status", status}, {"message", message}};
    if (!field.empty()) e["field"] = field;
    return {status, {{"error", e}}};
}

Reply busy(const Api &api, const std::string &why) {
    Reply r = error(503, why);
    // The retry delay is a twentieth of waitSeconds, at least 1: 60 gives 3, and 10 gives 0, which
    // is raised to 1.
    r.headers.push_back({"Retry-After", std::to_string(std::max(1u, api.config.waitSeconds / 20))});
    return r;
}

// The body as JSON; an empty body is an empty object.
bool readBody(const Call &call, json &body, Reply &failure) {
    if (call.request.body.empty()) {
        body = json::object();
        return true;
    }
    // Parsed without exceptions; invalid input comes back as a discarded value.
    body = json::parse(call.request.body, nullptr, false);
    if (body.is_discarded()) {
        failure = error(400, "the body is not JSON (UTF-8)", "body");
        return false;
    }
    if (!body.is_object()) {
        failure = error(400, "the body must be a JSON object", "body");
        return false;
    }
    return true;
}

// Queues a request for the register and answers with its reply.
Reply runJob(Api &api, const Call &call, const std::string &what, json request) {
    auto job = std::make_shared<Job>();
    job->what = what;
    job->request = std::move(request);
    // Submitted without evenOffline, so an offline register is refused at once with 503.
    switch (call.worker->submit(job)) {
    case RegisterWorker::Submitted::Full: return busy(api, "the register's queue is full");
    case RegisterWorker::Submitted::Offline:
        return busy(api, "the register does not answer now; the service keeps trying");
    case RegisterWorker::Submitted::Stopping: return busy(api, "the service is stopping");
    case RegisterWorker::Submitted::Queued: break;
    }
    // False means the job was cancelled before it began, so the register was not touched.
    if (!call.worker->wait(job, std::chrono::seconds(api.config.waitSeconds)))
        return busy(api, "the register was busy for longer than the request may wait; nothing was done");
    const json &reply = job->reply;
    // Reply shapes: a host's bad_request gives 400, a driver call's reply 200, a reply without
    // outcome 200 as is; done gives 200, unknown 504, and refusals 400 or 422 by saleHttpStatus.
    if (reply.contains("bad_request"))
        return error(400, reply["bad_request"].value("message", ""), reply["bad_request"].value("field", ""));
    if (reply.contains("reply")) return {200, reply["reply"]};
    if (!reply.contains("outcome")) return {200, reply};
    const json &outcome = reply["outcome"];
    const std::string result = outcome.value("result", "");
    const int status = result == "done" ? 200 : result == "unknown" ? 504 : saleHttpStatus(outcome);
    return {status, reply};
}

// What the register makes of the sale, in kopecks: each line rounded as it
// rounds them, returns below zero, then the receipt's own percent.
long long saleTotal(const json &body) {
    long long total = 0;
    for (const json &l : body.value("lines", json::array())) {
        const long long amount =
            zelm_line_amount(l.value("price", 0LL), l.value("quantity", 0LL), l.value("percent", 0));
        // Any line whose amount is below zero makes the whole total -1.
        if (amount < 0) return -1;
        total += l.value("kind", "") == "return" ? -amount : amount;
    }
    return zelm_total_with_percent(total, body.value("payment", json::object()).value("percent", 0));
}

json saleJson(const SaleEntry &e, bool withSteps, Journal *journal) {
    // The journal pointer is dereferenced only when withSteps is true, so callers without steps
    // pass nullptr.
    json j{{"key", e.key},
           {"register", e.registerName},
           {"number", e.id},
           {"stage", stageName(e.stage)},
           {"body_hash", e.bodyHash},
           {"created", e.created},
           {"updated", e.updated},
           {"total", saleTotal(e.body)}};
    if (e.outcome.is_object()) {
        // The outcome is stored as settleOutcome records it, with "outcome" and optionally "sale"
        // under one object.
        j["outcome"] = e.outcome.value("outcome", json());
        j["sale"] = e.outcome.value("sale", json());
    }
    if (withSteps) {
        j["steps"] = json::array();
        for (const Step &s : journal->steps(e.id))
            j["steps"].push_back({{"at", s.at}, {"step", s.step}, {"detail", s.detail}});
    }
    return j;
}

Reply saleReply(Api &api, const SaleEntry &e, bool repeat) {
    // A sale not yet final is answered 202 with its current stage.
    Reply r{isFinal(e.stage) ? e.httpStatus : 202, saleJson(e, false, &api.journal)};
    if (repeat) r.headers.push_back({"Idempotent-Replayed", "true"});
    r.headers.push_back({"Location", "/v1/registers/" + e.registerName + "/sales/" + e.key});
    return r;
}

bool validKey(const std::string &key) {
    // Visible ASCII from 33 to 126 without "/" keeps the key a single path segment in the Location
    // header; "abc/1" and "" are rejected.
    return !key.empty() && key.size() <= 128 &&
           std::all_of(key.begin(), key.end(), [](unsigned char c) { return c > 32 && c < 127 && c != '/'; });
}

// ---- The handlers --------------------------------------------------------

Reply page(Api &, const Call &) {
    Reply r;
    r.rawBody = statusPage();
    r.contentType = "text/html; charset=utf-8";
    return r;
}

Reply openApi(Api &, const Call &) {
    Reply r;
    r.rawBody = openApiDocument();
    r.contentType = "application/json";
    return r;
}

Reply listRegisters(Api &api, const Call &) {
    json list = json::array();
    for (auto &w : api.workers) list.push_back(w->status());
    return {200, {{"registers", list}}};
}

Reply status(Api &, const Call &call) { return {200, call.worker->status()}; }

Reply info(Api &api, const Call &call) { return runJob(api, call, "reading the register's data", {{"op", "info"}}); }

Reply postSale(Api &api, const Call &call) {
    const std::string key = call.request.get_header_value("Idempotency-Key");
    if (key.empty()) return error(400, "a sale needs an Idempotency-Key header, new for each sale", "Idempotency-Key");
    if (!validKey(key))
        return error(400, "the key must be 1 to 128 visible ASCII characters without \"/\"", "Idempotency-Key");
    json body;
    Reply failure;
    if (!readBody(call, body, failure)) return failure;
    BadRequest bad;
    const auto sale = readSaleRequest(body, api.config.limits.linesPerSale, bad);
    if (!sale) return error(400, bad.message, bad.field);

    SaleEntry entry;
    // Admission is one of: new, Repeat of the same key with the same canonical body, or Conflict
    // with a different one.
    const auto admission = api.journal.admit(key, call.worker->name(), sale->canonical, entry);
    if (admission == Journal::Admission::Conflict) {
        Reply r = error(409, "this Idempotency-Key was used for a different sale", "Idempotency-Key");
        // The conflicting sale is shown without its steps, so no journal is passed.
        r.body["sale"] = saleJson(entry, false, nullptr);
        return r;
    }
    const auto wait = std::chrono::seconds(api.config.waitSeconds);
    if (admission == Journal::Admission::Repeat) {
        // Waits for the first request's sale to become final, then replays its state, 202 while
        // still running; a sale forgotten meanwhile gives 503.
        call.worker->waitForSale(entry.id, wait);
        const auto now = api.journal.find(entry.id);
        return now ? saleReply(api, *now, true)
                   : busy(api, "the first request with this key was not begun; send it again");
    }
    auto job = std::make_shared<Job>();
    job->what = "sale " + key;
    job->saleId = entry.id;
    job->adminPassword = sale->adminPassword;
    const auto submitted = call.worker->submit(job);
    // wait returns true once the job has begun, however long it then runs, so forgetting happens
    // only when nothing reached the register.
    if (submitted != RegisterWorker::Submitted::Queued || !call.worker->wait(job, wait)) {
        // Not begun: the key is free to be sent again.
        api.journal.forget(entry.id);
        return busy(api, submitted == RegisterWorker::Submitted::Full ? "the register's queue is full"
                         : submitted == RegisterWorker::Submitted::Offline
                             ? "the register does not answer now; nothing was sold"
                             : "the register was busy for longer than the sale may wait; nothing was sold");
    }
    const auto now = api.journal.find(entry.id);
    return saleReply(api, *now, false);
}

Reply getSale(Api &api, const Call &call) {
    const auto entry = api.journal.find(call.params.at("key"));
    // A key of another register answers 404, the same as a missing one.
    if (!entry || entry->registerName != call.worker->name())
        return error(404, "no sale of this register has that key", "key");
    return {200, saleJson(*entry, true, &api.journal)};
}

Reply listSales(Api &api, const Call &call) {
    int count = 20;
    if (call.request.has_param("limit")) {
        const std::string text = call.request.get_param_value("limit");
        // One to three digits with a value from 1 to 100: "007" gives 7, while "0", "250" and "-5"
        // give 400.
        if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), ::isdigit) ||
            std::stoi(text) < 1 || std::stoi(text) > 100)
            return error(400, "must be a whole number from 1 to 100", "limit");
        count = std::stoi(text);
    }
    json list = json::array();
    for (const SaleEntry &e : api.journal.recent(call.worker->name(), count))
        list.push_back(saleJson(e, false, nullptr));
    return {200, {{"sales", list}}};
}

Reply report(Api &api, const Call &call, const char *kind) {
    json body;
    Reply failure;
    if (!readBody(call, body, failure)) return failure;
    if (!body.contains("admin_password") || !body["admin_password"].is_string())
        return error(400, "the administrator's password is required, as a string", "admin_password");
    // The password must be the only field.
    if (body.size() != 1) return error(400, "a report takes only \"admin_password\"", "body");
    // The line host runs a Z report only for kind "z"; any other kind is an X report.
    return runJob(api, call, std::string(kind) + " report",
                  {{"op", "report"}, {"kind", kind}, {"admin_password", body["admin_password"]}});
}
Reply xReport(Api &api, const Call &call) { return report(api, call, "x"); }
Reply zReport(Api &api, const Call &call) { return report(api, call, "z"); }

Reply print(Api &api, const Call &call) {
    json body;
    Reply failure;
    if (!readBody(call, body, failure)) return failure;
    const auto lines = body.find("lines");
    // From 1 to 100 entries, each a string and named by its index when it is not, and no other
    // field.
    if (lines == body.end() || !lines->is_array() || lines->empty() || lines->size() > 100)
        return error(400, "must be a list of 1 to 100 lines of text", "lines");
    for (std::size_t i = 0; i < lines->size(); ++i)
        if (!(*lines)[i].is_string()) return error(400, "must be a string", "lines[" + std::to_string(i) + "]");
    if (body.size() != 1) return error(400, "printing takes only \"lines\"", "body");
    return runJob(api, call, "printing", {{"op", "print"}, {"lines", *lines}});
}

Reply annul(Api &api, const Call &call) { return runJob(api, call, "annulling the receipt", {{"op", "annul"}}); }

Reply driverCall(Api &api, const Call &call) {
    const std::string name = call.params.at("function");
    const zelm::calls::Function *f = zelm::calls::find(name);
    if (!f) return error(404, "the driver has no function " + name, "function");
    // Functions that would take the register's line are refused with 403.
    if (f->ownsLine) return error(403, "the service holds the register's line itself", "function");
    json args;
    Reply failure;
    if (!readBody(call, args, failure)) return failure;
    // The function is looked up again by name in the line host, which answers unknown names with
    // 243.
    return runJob(api, call, "call " + std::string(f->name), {{"op", "call"}, {"function", f->name}, {"args", args}});
}

} // namespace

const std::vector<Route> &routes() {
    // The boolean is true on every POST route and false on every GET route.
    static const std::vector<Route> kRoutes = {
        {"GET", "/", false, page},
        {"GET", "/openapi.json", false, openApi},
        {"GET", "/v1/registers", false, listRegisters},
        {"GET", "/v1/registers/{name}/status", false, status},
        {"GET", "/v1/registers/{name}/info", false, info},
        {"GET", "/v1/registers/{name}/sales", false, listSales},
        {"POST", "/v1/registers/{name}/sales", true, postSale},
        {"GET", "/v1/registers/{name}/sales/{key}", false, getSale},
        {"POST", "/v1/registers/{name}/reports/x", true, xReport},
        {"POST", "/v1/registers/{name}/reports/z", true, zReport},
        {"POST", "/v1/registers/{name}/print", true, print},
        {"POST", "/v1/registers/{name}/annul", true, annul},
        {"POST", "/v1/registers/{name}/calls/{function}", true, driverCall},
    };
    return kRoutes;
}

} // namespace zelmd
