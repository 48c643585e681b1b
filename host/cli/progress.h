#pragma once

#include "host/simulation/simulation.h"

#include <ostream>

namespace rangeherd::host {

// Prints a line now and then while a simulation runs. Several tasks are shown as one file, end to end.
class progress_display {
public:
    explicit progress_display(std::ostream& out) : _out(out) {}

    void after_step(const simulation& running);

private:
    std::ostream& _out;
    u64 _shown_at = 0;
    u64 _shown_bytes = 0;
};

} // namespace rangeherd::host
