// SPDX-License-Identifier: MIT
#include "http_api.h"

#include "line_client.h"

#include <cstdio>
#include <regex>

namespace zelmd {

using nlohmann::json;

namespace {

// "/v1/registers/{name}/sales/{key}" as the regular expression httplib
// routes by, and the parameters' names in order.
std::string routePattern(const std::string &path, std::vector<std::string> &names) {
    // Matches a brace-wrapped parameter made of lowercase letters and underscores; group 1 is the
    // name that goes into names.
    static const std::regex kParam(R"(\{([a-z_]+)\})");
    std::string pattern;
    auto begin = std::sregex_iterator(path.begin(), path.end(), kParam);
    std::size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        // Copies the literal text between the previous parameter and this one. For
        // "/v1/registers/{name}/sales/{key}" the result is "/v1/registers/([^/]+)/sales/([^/]+)"
        // and names becomes {"name", "key"}, so each capture group lines up with one name.
        pattern += path.substr(last, static_cast<std::size_t>(it->position()) - last);
        pattern += "([^/]+)";
        names.push_back((*it)[1]);
        last = static_cast<std::size_t>(it->position() + it->length());
    }
    // Appends whatever follows the last parameter; a path with no parameters comes back unchanged.
    return pattern + path.substr(last);
}

// Every error the service writes has this shape: {"error": {"status": 404, "message": "...",
// "field": "name"}}, with field left out when it is empty.
json errorBody(int status, const std::string &message, const std::string &field = {}) {
    json e{{"status", status}, {"message", message}};
    if (!field.empty()) e["field"] = field;
    return {{"error", e}};
}

// Headers go on before the body. A reply that names a content type sends rawBody as it is; any
// other reply sends its JSON body followed by a newline.
void send(httplib::Response &response, const Reply &reply) {
    response.status = reply.status;
    for (const auto &[name, value] : reply.headers) response.set_header(name, value);
    if (!reply.contentType.empty())
        response.set_content(reply.rawBody, reply.contentType.c_str());
    else
        response.set_content(jsonText(reply.body) + "\n", "application/json");
}

// A bracketed IPv6 host keeps its brackets, so "[::1]:8080" becomes "[::1]" and "localhost:8080"
// becomes "localhost"; any name starting with "127." also counts as loopback.
bool isLoopbackHost(const std::string &host) {
    // The Host header without its port.
    std::string name = host;
    if (!name.empty() && name.front() == '[')
        name = name.substr(0, name.find(']') + 1);
    else if (const auto colon = name.rfind(':'); colon != std::string::npos)
        name = name.substr(0, colon);
    return name == "localhost" || name == "127.0.0.1" || name == "[::1]" || name.rfind("127.", 0) == 0;
}

// Compares in time that does not depend on where the texts differ.
bool sameToken(const std::string &given, const std::string &token) {
    // An empty token never matches, so with no token set, every request that needs one is refused.
    if (token.empty()) return false;
    // A length mismatch sets diff at once, yet the loop still runs over all of given, indexing the
    // token modulo its length so it never reads past its end.
    unsigned char diff = given.size() == token.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i) diff |= given[i] ^ token[i % token.size()];
    return diff == 0;
}

} // namespace

Api::Api(const Config &config, Journal &journal, std::vector<std::unique_ptr<RegisterWorker>> &workers,
         std::string token)
    : config(config), journal(journal), workers(workers), token_(std::move(token)) {
    // Connections are served by a pool of config.threads threads, the count copied into the
    // factory lambda.
    const unsigned int threads = config.threads;
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Bodies larger than limits.bodyBytes are refused by httplib with 413, which the error handler
    // below puts into words.
    server_.set_payload_max_length(config.limits.bodyBytes);
    server_.set_read_timeout(10, 0);
    server_.set_write_timeout(10, 0);
    // An answer goes out in two writes (headers, body): without this the
    // body waits for the client's delayed acknowledgement, some 40 ms.
    server_.set_tcp_nodelay(true);
    // A till keeps its connection; an idle one holds a server thread, so
    // not for long.
    server_.set_keep_alive_max_count(1000);
    // An idle kept-alive connection is closed after 2 seconds, and one connection serves at most
    // 1000 requests.
    server_.set_keep_alive_timeout(2);
    // screen runs before any route, so the Host, origin and preflight checks apply to every path,
    // unknown ones included.
    server_.set_pre_routing_handler(
        [this](const httplib::Request &request, httplib::Response &response) { return screen(request, response); });
    server_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &response) {
            // A body that is already set, by screen's refusals or by a route's reply, is left as
            // written; only httplib's own bare errors get a JSON body here.
            if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            const char *message = response.status == 404   ? "no such route"
                                  : response.status == 413 ? "the body is larger than the service takes"
                                  : response.status == 405 ? "the route does not take this method"
                                  : response.status == 400
                                      ? "the request is malformed (a POST needs a Content-Length header)"
                                      : "the request cannot be served";
            response.set_content(jsonText(errorBody(response.status, message)) + "\n", "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }));
    // An exception that escapes a handler is logged to stderr and answered with 500, with its
    // what() text in the message.
    server_.set_exception_handler([](const httplib::Request &, httplib::Response &response, std::exception_ptr ep) {
        std::string why = "unknown error";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            why = e.what();
        } catch (...) {}
        std::fprintf(stderr, "zelmd: a request failed: %s\n", why.c_str());
        response.status = 500;
        response.set_content(jsonText(errorBody(500, "the service failed: " + why)) + "\n", "application/json");
    });
    // Each route is registered under the pattern built from its path; the handler captures the
    // Route by reference, so the list routes() returns must outlive the server.
    for (const Route &route : routes()) {
        std::vector<std::string> names;
        const std::string pattern = routePattern(route.path, names);
        auto handler = [this, &route](const httplib::Request &request, httplib::Response &response) {
            answer(route, request, response);
        };
        // Any method other than "GET" is registered as POST.
        if (std::string(route.method) == "GET")
            server_.Get(pattern, handler);
        else
            server_.Post(pattern, handler);
    }
    // A browser's preflight, for any path: answered in screen().
    server_.Options(".*", [](const httplib::Request &, httplib::Response &) {});
}

bool Api::originAllowed(const httplib::Request &request, const std::string &origin) const {
    for (const std::string &o : config.origins)
        if (o == origin) return true;
    // The service's own page calls it from its own origin.
    return origin == "http://" + request.get_header_value("Host");
}

// Before any route: the Host (a page elsewhere that renames itself to a
// loopback address must not reach the register), the origin and the
// preflight of the browser's cross-origin and private-network rules.
httplib::Server::HandlerResponse Api::screen(const httplib::Request &request, httplib::Response &response) {
    using R = httplib::Server::HandlerResponse;
    const auto refuse = [&](int status, const std::string &message) {
        response.status = status;
        response.set_content(jsonText(errorBody(status, message)) + "\n", "application/json");
        return R::Handled;
    };
    // The Host check applies only while the service listens on loopback alone; when it listens
    // wider, answer demands the token on every route instead.
    if (!config.listensBeyondLoopback() && !isLoopbackHost(request.get_header_value("Host")))
        return refuse(403, "the service answers only requests addressed to this machine by a loopback name");
    const std::string origin = request.get_header_value("Origin");
    if (!origin.empty()) {
        if (!originAllowed(request, origin)) return refuse(403, "the origin " + origin + " is not allowed");
        // The allowed origin is echoed back rather than a wildcard, and Vary tells caches that the
        // answer depends on it.
        response.set_header("Access-Control-Allow-Origin", origin);
        response.set_header("Vary", "Origin");
        response.set_header("Access-Control-Expose-Headers", "Idempotent-Replayed, Retry-After, Location");
    }
    if (request.method == "OPTIONS") {
        // A preflight without an Origin is refused, since the cross-origin headers are only set
        // when one is given.
        if (origin.empty()) return refuse(400, "a preflight request names its origin");
        response.status = 204;
        response.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
        response.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, Idempotency-Key");
        // Lets the browser reuse this preflight answer for 600 seconds.
        response.set_header("Access-Control-Max-Age", "600");
        // Grants private-network access only when the browser's preflight asks for it.
        if (request.get_header_value("Access-Control-Request-Private-Network") == "true")
            response.set_header("Access-Control-Allow-Private-Network", "true");
        return R::Handled;
    }
    // Unhandled lets httplib go on to the matching route.
    return R::Unhandled;
}

void Api::answer(const Route &route, const httplib::Request &request, httplib::Response &response) {
    // Routes that change state always need the token; read-only routes need it only when the
    // service listens beyond loopback.
    if (route.changes || config.listensBeyondLoopback()) {
        const std::string authorization = request.get_header_value("Authorization");
        // A missing or non-Bearer Authorization header gets 401 with a Bearer challenge; a Bearer
        // with the wrong token gets 403.
        if (authorization.rfind("Bearer ", 0) != 0) {
            response.set_header("WWW-Authenticate", "Bearer");
            return send(response, {401, errorBody(401, "this request needs the service's token", "Authorization")});
        }
        // Skips the seven characters of "Bearer ".
        if (!sameToken(authorization.substr(7), token_))
            return send(response, {403, errorBody(403, "the token is wrong", "Authorization")});
    }
    // The parameter names are rebuilt from the route's path. request.matches holds the whole match
    // at 0, so parameter i is at matches[i + 1].
    std::vector<std::string> names;
    routePattern(route.path, names);
    Call call{request, {}, nullptr};
    for (std::size_t i = 0; i < names.size() && i + 1 < request.matches.size(); ++i)
        call.params[names[i]] = request.matches[i + 1];
    // A route with a {name} parameter must name an existing worker, else 404; if two workers share
    // a name, the loop keeps the last. Routes without one keep a null worker.
    if (const auto it = call.params.find("name"); it != call.params.end()) {
        for (auto &w : workers)
            if (w->name() == it->second) call.worker = w.get();
        if (!call.worker) return send(response, {404, errorBody(404, "no register is named " + it->second, "name")});
    }
    send(response, route.handle(*this, call));
}

bool Api::bind() {
    // Port 0 lets the system pick a free port; boundPort() then reports it, and a non-positive
    // result means failure.
    if (config.port == 0) {
        port_ = server_.bind_to_any_port(config.listen);
        return port_ > 0;
    }
    if (!server_.bind_to_port(config.listen, static_cast<int>(config.port))) {
        std::fprintf(stderr, "zelmd: cannot listen on %s port %u\n", config.listen.c_str(), config.port);
        return false;
    }
    port_ = static_cast<int>(config.port);
    return true;
}

void Api::serve() { server_.listen_after_bind(); }

void Api::stop() { server_.stop(); }

} // namespace zelmd
