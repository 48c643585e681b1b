#pragma once

#include "host/scenario/scenario.h"
#include "host/simulation/report.h"

#include <ostream>

namespace rangeherd::host {

// What is about to be simulated.
void print_introduction(std::ostream& out, const scenario& plan);

// The tables of tasks and sources, what is missing or was violated, and the verdict.
void print_summary(std::ostream& out, const scenario& plan, const report& outcome);

} // namespace rangeherd::host
