// Being written.
#include "cli.h"
namespace zelm::cli {
void addTraceCommands(CLI::App &, Global &, int &) {}
} // namespace zelm::cli
