// SPDX-License-Identifier: MIT
// zelm: the register from a shell or a script. Finds the register's port,
// reads its state and particulars, sells exactly once through the till
// library, prints reports, calls any driver function, and reads the
// driver's traces.
#include "cli.h"

#include <cstdlib>
#include <iostream>

using namespace zelm::cli;

namespace {

void addGlobalOptions(CLI::App &app, Global &global) {
    app.add_flag("--json", global.json, "Write the result as one JSON document on stdout, for scripts");
    app.add_option("-d,--device", global.device,
                   "The register's device (a path such as /dev/serial/by-id/...); default $ZELM_DEVICE")
        ->envname("ZELM_DEVICE");
    app.add_option("-p,--port", global.port,
                   "The register's port number, when no device is named: $ZELM_COM<n> or /dev/ttyS<n-1>")
        ->check(CLI::Range(1, 255));
    app.add_option("--state-file", global.stateFile,
                   "Where the sale under way is kept, so that it can be settled after a crash "
                   "(default: one per register under $XDG_STATE_HOME/zelm)");
    app.add_option("--trace", global.trace, "Write the driver's trace of this run's exchanges to FILE");
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"zelm: the fiscal register from a shell or a script", "zelm"};
    app.set_version_flag("--version", ZELM_VERSION);
    app.require_subcommand(1);
    app.fallthrough();
    Global global;
    addGlobalOptions(app, global);

    int exitCode = kOk;
    addPortsCommand(app, global, exitCode);
    addRegisterCommands(app, global, exitCode);
    addSellCommand(app, global, exitCode);
    addCallCommand(app, global, exitCode);
    addTraceCommands(app, global, exitCode);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::cout << app.help();
        return kOk;
    } catch (const CLI::CallForAllHelp &) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return kOk;
    } catch (const CLI::CallForVersion &) {
        std::cout << "zelm " << ZELM_VERSION << '\n';
        return kOk;
    } catch (const CLI::ParseError &e) {
        // Help asked of a subcommand is reported by CLI11 the same way.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            std::cout << e.what() << '\n';
            return kOk;
        }
        // An unknown command is left over rather than named by CLI11.
        const std::vector<std::string> left = app.remaining();
        if (app.get_subcommands().empty() && !left.empty())
            std::cerr << "zelm: " << left.front() << ": no such command (see zelm --help)\n";
        else
            std::cerr << "zelm: " << e.what() << " (see zelm --help)\n";
        return kUsage;
    }
    return exitCode;
}
