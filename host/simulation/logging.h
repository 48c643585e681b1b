#pragma once

#include <string>

namespace rangeherd::host {

// Sends the module's log lines from that level on ("TRACE" to "ERROR", or "OFF") to standard error, each behind
// the tick of the virtual clock. Left unconfigured, the module would build every line from DEBUG on.
void configure_logging(const std::string& level);

} // namespace rangeherd::host
