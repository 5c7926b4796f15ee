// SPDX-License-Identifier: MIT
// zelm trace show FILE and zelm trace redact FILE: the driver's line trace
// read back for a support case, and made safe to send to support.
#include "cli.h"
#include "trace_fields.h"
#include "trace_reader.h"
#include "trace_redact.h"
#include "trace_show.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace zelm::cli {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// CLI11 fills these while parsing, and the run functions read them; output is used only by redact,
// and showPasswords only by show.
struct TraceOptions {
    std::string file;
    std::string output;
    bool showPasswords = false;
};

// The trace to read: stdin for "-", else the file, opened with a failure
// named in one line (exit kUsage).
class TraceInput {
public:
    // On failure, code gets the exit code from out.fail and false is returned; on success, code is
    // left as it was. A folder is refused with its own message before any open is tried.
    bool open(const std::string &file, const Output &out, int &code) {
        if (file == "-") {
            in_ = &std::cin;
            return true;
        }
        std::error_code error;
        if (fs::is_directory(file, error)) {
            code = out.fail(kUsage, "trace " + file + ": is a folder, not a trace");
            return false;
        }
        file_.open(file, std::ios::binary);
        if (!file_) {
            code = out.fail(kUsage, "trace " + file + ": cannot be read: " + std::strerror(errno));
            return false;
        }
        in_ = &file_;
        return true;
    }
    // Valid only after open returned true, since in_ is null until then; it points at std::cin or
    // into this object, so the object must outlive the reading.
    std::istream &stream() { return *in_; }

private:
    std::ifstream file_;
    std::istream *in_ = nullptr;
};

int runShow(const Global &global, const TraceOptions &o) {
    const Output out(global);
    TraceInput input;
    int code = kOk;
    if (!input.open(o.file, out, code)) return code;
    // The whole trace is read before anything is printed, so a read that fails partway gives only
    // the failure, never a partial decode.
    const trace::Trace decoded = trace::readTrace(input.stream());
    if (decoded.readFailed) return out.fail(kUsage, "trace " + o.file + ": reading failed before its end");
    const json document = trace::traceJson(decoded, o.file, {o.showPasswords});
    // The text form is built from the JSON document, and only when JSON output is not asked for.
    out.result(document, global.json ? std::string() : trace::traceText(document));
    return kOk;
}

// With the error_code overload, paths that do not exist or cannot be compared give false instead
// of throwing, so an -o file not yet created counts as different.
bool sameFile(const std::string &a, const std::string &b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

int runRedact(const Global &global, const TraceOptions &o) {
    const Output out(global);
    const bool toStdout = o.output.empty() || o.output == "-";
    // Checked before the output is opened, because opening with trunc would empty the trace before
    // it is read; a trace read from stdin has no file to compare.
    if (!toStdout && o.file != "-" && sameFile(o.file, o.output))
        return out.fail(kUsage, "trace " + o.file + ": -o names the trace itself; write the redacted copy elsewhere");
    TraceInput input;
    int code = kOk;
    if (!input.open(o.file, out, code)) return code;

    std::ofstream file;
    if (!toStdout) {
        file.open(o.output, std::ios::binary | std::ios::trunc);
        if (!file) return out.fail(kUsage, o.output + ": cannot be written: " + std::strerror(errno));
    }
    // One sink for both cases, so redactTrace writes to stdout and to a file the same way.
    std::ostream &sink = toStdout ? std::cout : file;
    const trace::RedactSummary s = trace::redactTrace(input.stream(), sink);
    sink.flush();
    // Taken after the flush, so buffered bytes that fail to write still count as a failure.
    const bool written = static_cast<bool>(sink);
    // Closing flushes and sets the file's failbit if that fails, so the !file test below also
    // catches a write lost at close.
    if (!toStdout) file.close();
    if (s.readFailed || !written || (!toStdout && !file)) {
        // Half a copy is not left behind to be sent by mistake.
        if (!toStdout) fs::remove(o.output);
        return out.fail(kUsage, s.readFailed ? "trace " + o.file + ": reading failed before its end"
                                             : (toStdout ? std::string("stdout") : o.output) + ": writing failed");
    }
    // The warning goes to stderr so it never mixes with a copy written to stdout.
    if (s.unknownCommands > 0)
        std::cerr << "zelm: warning: " << trace::countText(s.unknownCommands, "request", "requests")
                  << " of commands this tool does not know kept as they were; look at them before sending the "
                     "trace\n";
    // On stdout the copy is the result; written to a file, a summary is.
    if (!toStdout) {
        // For example, 2 passwords in 3 requests with no stray lines reads "2 passwords masked in
        // 3 requests, 0 lines that are not trace lines left out".
        const json summary = {{"trace", o.file},
                              {"output", o.output},
                              {"frames", s.frames},
                              {"passwords", s.passwords},
                              {"unknown_commands", s.unknownCommands},
                              {"left_out_lines", s.leftOut}};
        out.result(summary, o.output + ": " + trace::countText(s.passwords, "password", "passwords") + " masked in " +
                                trace::countText(s.frames, "request", "requests") + ", " +
                                trace::countText(s.leftOut, "line", "lines") + " that are not trace lines left out");
    }
    return kOk;
}

} // namespace

void addTraceCommands(CLI::App &app, Global &global, int &exitCode) {
    auto *traceCommand = app.add_subcommand("trace", "Reads the driver's line traces (--trace, $ZELM_TRACE)");
    // Exactly one of show and redact must follow trace.
    traceCommand->require_subcommand(1);

    // Held by a shared_ptr that the callback captures, so the strings CLI11 writes into outlive
    // this function; global and exitCode are captured by reference and must outlive parsing too.
    const auto show = std::make_shared<TraceOptions>();
    auto *showCommand = traceCommand->add_subcommand(
        "show", "Decodes a trace: each request with its fields, its answer, retries, result and timings");
    showCommand->add_option("file", show->file, "The trace; - for stdin")->required();
    showCommand->add_flag("--show-passwords", show->showPasswords, "Show the passwords the requests carry");
    // The callback runs after parsing and stores the run's exit code for the caller.
    showCommand->callback([&, show] { exitCode = runShow(global, *show); });

    const auto redact = std::make_shared<TraceOptions>();
    auto *redactCommand =
        traceCommand->add_subcommand("redact", "Copies a trace with every password masked, safe to send to support");
    redactCommand->add_option("file", redact->file, "The trace; - for stdin")->required();
    redactCommand->add_option("-o,--output", redact->output, "Where the copy goes (default stdout)");
    redactCommand->callback([&, redact] { exitCode = runRedact(global, *redact); });
}

} // namespace zelm::cli
