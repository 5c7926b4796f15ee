// SPDX-License-Identifier: MIT
// zelm call FUNCTION NAME=VALUE...: any of the driver's 48 functions, from
// the table the service calls them through, on the register's line.
#include "cli.h"
#include "driver_calls.h"
#include "text_form.h"

#include <iostream>
#include <memory>

namespace zelm::cli {

using nlohmann::json;
namespace calls = zelm::calls;

namespace {

// Runs one driver function from the shared calls table. The function name and its NAME=VALUE or
// --args JSON are parsed into an argument object, which calls::check validates before any line is
// opened. A Session opens only when the function reaches the register, and the reply is printed as
// a table or as JSON. CLI11 fills a shared CallOptions, and its callback passes that to runCall,
// whose return becomes the exit code. Argument errors map to kUsage, a nonzero reply status maps
// to kRefused, and --list skips all of this to print the table.
struct CallOptions {
    std::string function;
    std::vector<std::string> arguments;
    // Raw --args text. When it is non-empty it forms the base object, and any NAME=VALUE pair then
    // overwrites the same key.
    std::string json;
    bool list = false;
};

// Thrown for a bad argument: exit kUsage, nothing called.
struct ArgumentError {
    std::string message;
};

// These kinds are stored as plain strings, not parsed, so a value like 007 keeps its leading zeros
// instead of failing as JSON.
bool isText(calls::Kind kind) {
    return kind == calls::Kind::Text || kind == calls::Kind::DriverText || kind == calls::Kind::Bytes;
}

// Linear scan by exact name; nullptr means argumentsFrom reports the argument as unknown.
const calls::Param *input(const calls::Function &f, std::string_view name) {
    for (const calls::Param &p : f.inputs)
        if (p.name == name) return &p;
    return nullptr;
}

std::string inputNames(const calls::Function &f) {
    std::string names;
    // For inputs opNumber and count this gives "opNumber, count"; a function with no inputs gives
    // "none".
    for (const calls::Param &p : f.inputs) names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names.empty() ? "none" : names;
}

// NAME=VALUE: texts and bytes as they stand, anything else as JSON
// (numbers, true/false, dates as {"day": 6, ...}).
json argumentsFrom(const calls::Function &f, const CallOptions &o) {
    json args = json::object();
    if (!o.json.empty()) {
        try {
            args = json::parse(o.json);
        } catch (const json::parse_error &e) {
            throw ArgumentError{"--args: not JSON: " + std::string(e.what())};
        }
        if (!args.is_object()) throw ArgumentError{"--args: must be a JSON object"};
    }
    for (const std::string &a : o.arguments) {
        const std::size_t eq = a.find('=');
        // A missing '=' or an empty name such as "=5" is rejected, while "x=" passes with an empty
        // value.
        if (eq == std::string::npos || eq == 0)
            throw ArgumentError{"\"" + a + "\": arguments are NAME=VALUE; " + std::string(f.name) + " takes " +
                                inputNames(f)};
        const std::string name = a.substr(0, eq), value = a.substr(eq + 1);
        const calls::Param *p = input(f, name);
        if (!p)
            throw ArgumentError{name + ": " + std::string(f.name) + " has no such argument; it takes " + inputNames(f)};
        if (isText(p->kind)) {
            args[name] = value;
            continue;
        }
        try {
            // Non-text values must be valid JSON, so a bare word like yes fails here and a date
            // has to be written as an object.
            args[name] = json::parse(value);
        } catch (const json::parse_error &) {
            throw ArgumentError{name + ": \"" + value + "\" is not a number, true/false or a JSON object"};
        }
    }
    return args;
}

std::string outputText(const calls::Param &p, const json &value) {
    switch (p.kind) {
    // Money is read as an integer and formatted by moneyText; a non-number reply falls back to
    // valueText rather than throwing in get.
    case calls::Kind::Money: return value.is_number() ? moneyText(value.get<long long>()) : valueText(value);
    case calls::Kind::Date:
    case calls::Kind::DateTime: return dateText(value);
    default: return valueText(value);
    }
}

// The outputs in the table's order, money in roubles and dates as dates.
std::string outputsText(const calls::Function &f, const json &outputs) {
    Table t;
    for (const calls::Param &p : f.outputs)
        if (outputs.contains(p.name)) t.row(std::string(p.name), outputText(p, outputs[std::string(p.name)]));
    return t.text();
}

int listFunctions(const Output &out) {
    json list = json::array();
    std::string text;
    for (const calls::Function &f : calls::functions()) {
        list.push_back({{"function", f.name},
                        {"doc", f.doc},
                        {"arguments", calls::argumentsSchema(f)},
                        {"outputs", calls::resultSchema(f)}});
        // Pads the name to a 22-column field; a 10-character name gets 12 spaces, and a name of 22
        // or more characters gets one space.
        text += std::string(f.name) + std::string(f.name.size() < 22 ? 22 - f.name.size() : 1, ' ') +
                std::string(f.doc) + "\n";
        if (!f.inputs.empty()) text += std::string(22, ' ') + "takes " + inputNames(f) + "\n";
    }
    out.result(list, text);
    return kOk;
}

int runCall(const Global &global, const CallOptions &o) {
    const Output out(global);
    if (o.list) return listFunctions(out);
    if (o.function.empty()) return out.fail(kUsage, "name a function (zelm call --list shows them)");
    const calls::Function *f = calls::find(o.function);
    if (!f) return out.fail(kUsage, o.function + ": no driver function has that name (zelm call --list shows them)");
    // Refused before any parsing, since these functions would compete with the line the tool
    // itself manages.
    if (f->ownsLine)
        return out.fail(kUsage,
                        std::string(f->name) + ": the tool opens and closes the line itself (--device, --port)");
    json args;
    try {
        args = argumentsFrom(*f, o);
    } catch (const ArgumentError &e) {
        return out.fail(kUsage, e.message);
    }
    // Checked before the line is opened: a bad argument sends nothing.
    if (const auto bad = calls::check(*f, args))
        return out.fail(kUsage, (bad->first.empty() ? std::string(f->name) : bad->first) + ": " + bad->second);
    Session session;
    // Functions that do not reach the register run with no line opened; the session stays open
    // until runCall returns.
    if (f->reachesRegister && !session.open(global, out, false)) return session.exitCode();
    const calls::CallResult r = calls::call(*f, args);
    if (!r.ok) return out.fail(kUsage, (r.field.empty() ? std::string(f->name) : r.field) + ": " + r.error);
    // A reply without status counts as success.
    const int status = r.reply.value("status", 0);
    json reply = r.reply;
    if (status != 0) {
        std::cerr << "zelm: " << f->name << " gave " << status << " " << reply.value("name", std::string()) << ": "
                  << reply.value("message", std::string()) << '\n';
        reply["exit"] = kRefused;
        // In text mode a refusal prints only the stderr line; with --json the reply is also
        // emitted, carrying exit kRefused.
        if (global.json) out.result(reply, "");
        return kRefused;
    }
    reply["exit"] = kOk;
    out.result(reply, reply["outputs"].empty() ? std::string(f->name) + ": done" : outputsText(*f, reply["outputs"]));
    return kOk;
}

} // namespace

void addCallCommand(CLI::App &app, Global &global, int &exitCode) {
    // The callback copies this shared_ptr, which keeps the options alive after this function
    // returns, but global and exitCode are captured by reference and must outlive parsing.
    const auto o = std::make_shared<CallOptions>();
    auto *call = app.add_subcommand("call", "Calls any of the driver's functions: zelm call getCash, "
                                            "zelm call getOperation opNumber=1");
    call->add_option("function", o->function, "The function, with or without the ZELM_ prefix");
    call->add_option("arguments", o->arguments, "NAME=VALUE for each of its arguments");
    call->add_option("--args", o->json, "The arguments as one JSON object");
    call->add_flag("--list", o->list, "Lists the functions and their arguments");
    call->callback([&, o] { exitCode = runCall(global, *o); });
}

} // namespace zelm::cli
