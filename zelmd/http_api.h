/* SPDX-License-Identifier: MIT */
// The HTTP interface: the routes under /v1, the OpenAPI document and the
// status page, with the token, the browser's cross-origin rules and the
// limits applied before any route is reached.
#pragma once

#include "config.h"
#include "journal.h"
#include "register_worker.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zelmd {

// What a route's handler gets: the request, the path's parameters by name
// and the register they name (null for routes above the registers).
struct Call {
    const httplib::Request &request;
    std::map<std::string, std::string> params;
    RegisterWorker *worker;
};

struct Reply {
    int status = 200;
    nlohmann::json body;
    std::vector<std::pair<std::string, std::string>> headers = {};
    std::string rawBody = {}, contentType = {}; // for the page and the document
};

// One route: its method and its path as the OpenAPI document writes it.
struct Route {
    const char *method;
    const char *path; // "/v1/registers/{name}/sales/{key}"
    bool changes;     // needs the token even on loopback
    Reply (*handle)(class Api &api, const Call &call);
};

// The service's routes, the one list both the server and the test that
// compares them with the OpenAPI document read.
const std::vector<Route> &routes();

// The OpenAPI document served at /openapi.json.
const std::string &openApiDocument();

class Api {
public:
    Api(const Config &config, Journal &journal, std::vector<std::unique_ptr<RegisterWorker>> &workers,
        std::string token);

    // Binds the address; false (with the reason on stderr) when it cannot.
    bool bind();
    // Serves until stop().
    void serve();
    void stop();
    int boundPort() const { return port_; }

    const Config &config;
    Journal &journal;
    std::vector<std::unique_ptr<RegisterWorker>> &workers;

private:
    httplib::Server::HandlerResponse screen(const httplib::Request &request, httplib::Response &response);
    bool originAllowed(const httplib::Request &request, const std::string &origin) const;
    void answer(const Route &route, const httplib::Request &request, httplib::Response &response);

    std::string token_;
    httplib::Server server_;
    int port_ = 0;
};

} // namespace zelmd
