#pragma once

#include "host/simulation/source.h"

#include <set>

namespace rangeherd::host {

// Stands in for the file and its block checks. It knows which source each range came from, and holds no data.
class file_store {
public:
    file_store(task& its_task, const task_setup& its_setup, std::deque<source>& its_sources);

    // Books bytes that `sender` has sent, before they are taken off the task's needs.
    void write(source& sender, range bytes);

    // Checks the blocks that these bytes have completed, and gives those that failed and are needed again.
    std::vector<range> check_blocks(range bytes);

    // A source that alone sent a bad block may not fetch it again while another could.
    bool may_correct(range block, const resource& candidate) const;

    u32 corrupt_blocks() const { return _corrupt_blocks; }

private:
    range block_at(u64 pos) const;
    void keep(source& sender, range bytes);
    void reject(range block);

    task& _task;
    const task_setup& _setup;
    std::deque<source>& _sources;
    std::set<u64> _tainted;                             // the positions of blocks that will fail their check
    std::map<u64, std::set<const resource*>> _culprits; // by the position of the block
    u32 _corrupt_blocks = 0;
};

} // namespace rangeherd::host
