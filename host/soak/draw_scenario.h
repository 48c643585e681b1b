#pragma once

#include "host/scenario/scenario.h"

namespace rangeherd::host {

// A scenario full of faults that must complete all the same: each task has one sound source of its whole file.
// A brief one is small enough to run with every log line on.
scenario draw_scenario(u64 seed, bool is_brief);

} // namespace rangeherd::host
