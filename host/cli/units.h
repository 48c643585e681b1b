// Figures as a reader wants them.
#pragma once

#include <rangeherd/types.h>

namespace rangeherd::host {

std::string decimal(double value, int places);

std::string as_bytes(u64 bytes);           // "1.5 MiB"
std::string as_seconds(double seconds);    // "40.1 s"
std::string as_share(u64 part, u64 whole); // "12.5%"

} // namespace rangeherd::host
