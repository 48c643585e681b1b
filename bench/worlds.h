// The worlds that the benchmarks time, each with what it must still do when timed. The tests run them small, so that
// a fault shows without a benchmark.
#pragma once

#include "bench/rig.h"

#include <random>

namespace rangeherd::bench {

// Empty when the check held, else what went wrong.
using verdict = std::optional<std::string>;

// Tasks of peers whose connected pipes use up the UDT limit exactly. So a global tick closes nothing, and ranks the
// waiting pipes but opens none, and each tick does the same work.
class full_swarm {
public:
    full_swarm(i64 tasks, i64 pipes_per_task);

    void tick();

    // Raises the limit by one, after which one waiting pipe, and only one, must open.
    verdict holds_udt_limit();

private:
    void add_task(i64 pipe_count, std::minstd_rand& random);
    i64 count_opened() const;

    rig _bench;
    std::vector<const host::pipe*> _waiting;
    i64 _connected_over_udt = 0;
};

// A torrent whose peers hold a quarter of it each, and nothing downloaded yet: every peer needs ranges.
class hungry_peers {
public:
    hungry_peers(u64 blocks, i64 peers);

    // Asking for the whole file voids every assignment, so each call does the same work.
    void dispatch_whole_file();

    verdict every_peer_has_work() const;

private:
    rig _bench;
    host::task& _download;
    IDispatcherBridge& _bridge;
    std::vector<const host::pipe*> _peers;
};

// Mirrors in mid-download, each with work and a measured speed, one of which has just finished its own.
class busy_mirrors {
public:
    explicit busy_mirrors(std::size_t count);

    // The finished pipe asks for work, which the cycle cuts from another pipe's block. Each call does the same work.
    void cycle();

    verdict every_pipe_has_work() const;

private:
    void connect_all(std::size_t count);

    rig _bench;
    host::task& _download;
    IDispatcherBridge& _bridge;
    std::vector<host::pipe*> _pipes;
    std::vector<host::range_set> _before; // their work when the first had finished
};

} // namespace rangeherd::bench
