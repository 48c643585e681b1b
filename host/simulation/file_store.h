#pragma once

#include "host/simulation/duties.h"

namespace rangeherd::host {

// Stands in for the file and its block checks. It knows which source each range came from, and holds no data.
class file_store {
public:
    // With `one_corrector`, a block that failed with bytes from several sources is corrected by one at a time.
    file_store(task& its_task, const task_setup& its_setup, std::deque<source>& its_sources, bool one_corrector);

    // Books bytes that `sender` has sent, before they are taken off the task's needs.
    void write(source& sender, range bytes);

    // Checks the blocks that these bytes have completed, and gives those that failed and are needed again.
    std::vector<range> check_blocks(range bytes);

    // A source that alone sent a bad block may not fetch it again while another could, nor may one that the
    // corrector duty has barred. A block that failed with several senders may have one corrector at a time.
    bool may_correct(range block, const resource& candidate);

    u32 corrupt_blocks() const { return _corrupt_blocks; }

private:
    u64 now() const;
    range block_at(u64 pos) const;
    void keep(source& sender, range bytes);
    void reject(range block);
    bool is_blamed(range block, const resource& candidate) const;
    bool has_unblamed_source(range block) const;

    task& _task;
    const task_setup& _setup;
    std::deque<source>& _sources;
    std::set<u64> _tainted;                             // the positions of blocks that will fail their check
    std::map<u64, std::set<const resource*>> _culprits; // by the position of the block
    corrector_duty _correctors;
    u32 _corrupt_blocks = 0;
};

} // namespace rangeherd::host
