// How a run went.
#pragma once

#include "host/objects/range_set.h"

namespace rangeherd::host {

// Summed over the sources that one entry of the scenario stands for.
struct source_report {
    u64 kept_bytes = 0;
    u64 wasted_bytes = 0;
    u32 opens = 0;
    u32 failures = 0;
    u32 abandoned = 0; // times

    source_report& operator+=(const source_report& other);
};

struct task_report {
    bool complete = false; // every byte arrived and every block is sound
    double seconds = 0;    // from the task's start
    u64 wasted_bytes = 0;  // received but not needed, bad blocks included
    u32 corrupt_blocks = 0;
    u32 opens = 0;
    u32 peak_pipes = 0;
    std::vector<std::optional<double>> drag_waits; // until 1 MiB from that position was there; unset: never
    range_set missing;

    // These are not in the JSON form.
    std::optional<double> best_seconds;       // that its sources and the link allow; unset: they cannot finish it
    std::optional<double> first_open_seconds; // when the module first opened a pipe; unset: never
    std::vector<std::optional<double>> file_seconds; // when each file of a torrent was whole
    std::vector<source_report> sources;
};

struct report {
    std::vector<task_report> tasks; // each copy by itself
    std::vector<std::string> violations;
    double module_cpu_ms = 0;

    // A broken invariant ended the run. This process cannot use the module again, nor unload it.
    bool module_is_broken = false;

    // Every task is complete and nothing was violated.
    bool is_success() const;
};

std::string to_json(const report& outcome);

} // namespace rangeherd::host
