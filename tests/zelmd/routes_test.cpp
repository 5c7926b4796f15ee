// SPDX-License-Identifier: MIT
// The routes the server registers and the OpenAPI document it serves name
// the same operations: a route added without its documentation, or
// documentation of a route that is gone, fails here.
#include "http_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <utility>

namespace {

using Operation = std::pair<std::string, std::string>; // method, path

TEST(ZelmdRoutes, TheServedRoutesAreTheDocumentedOnes) {
    std::set<Operation> served;
    for (const zelmd::Route &r : zelmd::routes()) EXPECT_TRUE(served.insert({r.method, r.path}).second) << r.path;

    const auto document = nlohmann::json::parse(zelmd::openApiDocument());
    std::set<Operation> documented;
    for (const auto &[path, operations] : document.at("paths").items())
        for (const auto &[method, operation] : operations.items()) {
            if (method == "parameters") continue;
            std::string upper;
            for (char c : method) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            documented.insert({upper, path});
        }
    EXPECT_EQ(served, documented);
}

TEST(ZelmdRoutes, RoutesThatChangeTheRegisterAskForTheToken) {
    const auto document = nlohmann::json::parse(zelmd::openApiDocument());
    for (const zelmd::Route &r : zelmd::routes()) {
        std::string method = r.method;
        for (char &c : method) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto &operation = document["paths"][r.path][method];
        EXPECT_EQ(r.changes, operation.contains("security")) << r.method << " " << r.path;
        EXPECT_EQ(r.changes, std::string(r.method) == "POST") << r.method << " " << r.path;
    }
}

} // namespace
