// Being written.
#include "cli.h"
namespace zelm::cli {
void addPortsCommand(CLI::App &, Global &, int &) {}
} // namespace zelm::cli
