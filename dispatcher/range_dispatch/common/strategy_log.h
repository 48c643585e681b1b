#pragma once

#include "dispatcher/core/base/log.h"

namespace rangeherd {

// Shared code logs in the name of the strategy that it works for.
struct strategy_log {
    const logger& to;
    std::string prefix{}; // begins every line: the dispatcher's address in brackets, or nothing
};

} // namespace rangeherd
