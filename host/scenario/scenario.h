// What a simulation runs. The fields are the keys of a scenario file, with their defaults.
// Sizes are in bytes, speeds in bytes per second, times in seconds from the start of the run.
#pragma once

#include "host/objects/value_store.h"

#include <rangeherd/task.h>

#include <stdexcept>

namespace rangeherd::host {

// Each source draws its speed from this span.
struct speed_span {
    u32 low = 0;
    u32 high = 0;
};

struct source_setup {
    i32 kind = 0; // the resource type code
    u32 count = 1;
    speed_span speed; // of each pipe
    u32 connect_ms = 100;
    std::optional<u32> max_pipes; // unset: 10 for a server, 1 for others
    bool origin = false;
    bool ranges = true; // false: a server that can only send the whole file from its start
    bool udt = false;
    double holds = 1; // its share of the blocks: scattered for a peer, the file's head for a server
    bool passive = false;
    double joins_at = 0;
    double fails = 0;                // the chance per connect
    double hangs = 0;                // the chance per connect that it accepts and never answers
    double drops = 0;                // the chance per second
    double corrupts = 0;             // the chance per block
    std::optional<double> stalls_at; // from then on it connects, but sends nothing
    std::optional<double> dies_at;
};

struct drag_setup {
    double time = 0;
    u64 pos = 0;
};

struct task_setup {
    u64 size = 0;
    u32 count = 1;
    double start = 0;
    u32 type = ORDINARY_TASK;
    u32 block_size = 256 * 1024;
    u8 link_rank = 255;
    bool overlap = true;
    bool size_known = true; // false: told with the first data
    std::vector<range> priority;
    bool progressive = false;
    std::vector<drag_setup> drags;
    std::vector<u64> files;      // of a torrent; none: one file
    std::vector<u32> file_order; // none: as listed
    std::vector<source_setup> sources;
};

struct congestion_setup {
    double from = 0;
    double to = 0;
    u32 level = 0;
};

// What every engine does. Each can be turned off, so that a run shows the module's bare behaviour.
struct engine_duties {
    bool dispatch_on_size = true; // DispatchRanges with the whole file once a size that was unknown is learnt
    bool offer_again = true;      // a source that the module abandoned is inserted anew after a minute, unless dead
    bool time_out = true;         // a connected pipe that has work and receives nothing for a minute fails
    bool connect_time_out = true; // a pipe whose connect or handshake has not ended after a minute fails
    bool one_corrector = true;    // a block that fails again and again is corrected by one source at a time
};

// By section and key.
using value_table = std::map<std::string, std::map<std::string, stored_value>>;

struct scenario {
    std::string about;
    u64 seed = 1;
    u32 start_tick = 1'000'000;
    double time_limit = 3600;
    std::optional<u64> link; // the downlink that all pipes share; unset: unlimited
    value_table settings;
    value_table statistics;
    std::vector<congestion_setup> congestion;
    bool reentrant = false; // pipes raise events from inside the module's calls
    engine_duties engine;
    std::vector<task_setup> tasks;
};

// Its message is one line that names the key at fault.
struct scenario_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// These three throw `scenario_error`.
scenario load_scenario(const std::string& path);
scenario parse_scenario(std::string_view json_text);
void validate(const scenario& plan);

// Leaves out the keys that have their default.
std::string to_json(const scenario& plan);

// A seed given as text, as on a command line: digits alone, within 64 bits. Null for any other text.
std::optional<u64> seed_from_text(std::string_view text);
inline constexpr const char* seed_form = "a whole number from 0 to 18446744073709551615";

} // namespace rangeherd::host
