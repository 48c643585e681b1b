/*
 * Sets up the far end of a resource from its scenario entry: its speed, its moments of joining,
 * stalling and dying, and the part of the file it holds. Peers that hold a share get scattered
 * runs of blocks, while servers get the beginning of the file.
 */
#include "host/simulation/source.h"

#include <algorithm>

namespace rangeherd::host {
namespace {

// Rounds up, so that a short last block counts: 100 bytes in blocks of 30 make 4.
u64 block_count(const task_setup& file) { return (file.size + file.block_size - 1) / file.block_size; }

range_set scattered_blocks(const task_setup& file, double share, dice& luck) {
    // A peer holds whole pieces of at least 16 KiB, the least that peer protocols trade in. Tiny blocks are drawn in
    // longer runs still when the file is large, or a peer's holdings would take more memory than the file.
    constexpr u64 least_piece = 16 * 1024;
    constexpr u64 most_draws = 8192;
    // With blocks of 1 KiB, a file of 1 MiB is drawn in runs of 16 blocks, set by the least piece.
    // At 1 GiB the cap on draws asks for more, and a run is 128 blocks.
    const u64 blocks_per_run = std::max((block_count(file) + most_draws - 1) / most_draws,
                                        (least_piece + file.block_size - 1) / file.block_size);
    const u64 run = blocks_per_run * file.block_size;
    range_set held;
    for (u64 pos = 0; pos < file.size; pos += run) {
        if (luck.chance(share)) held.add({pos, std::min(run, file.size - pos)});
    }
    return held;
}

range_set leading_blocks(const task_setup& file, double share) {
    // Rounded to the nearest whole block, halves upward: a share of 0.25 of 10 blocks gives 3.
    const auto blocks = static_cast<u64>(std::llround(static_cast<double>(block_count(file)) * share));
    return {{0, std::min(blocks * file.block_size, file.size)}};
}

// An unset moment lies beyond any other, so `is_dead` and `sends` need no special case.
u64 moment_of(const std::optional<double>& seconds) { return seconds ? to_ms(*seconds) : never; }

} // namespace

// The order of the members matters: `setup` and `luck` must be ready before the speed is drawn. A
// source cannot join before its task starts, so one due at 2 seconds for a task that starts at 5
// joins at 5.
source::source(task& owner, const task_setup& file, const source_setup& its_setup, dice its_luck)
    : setup(its_setup), face(owner.add_resource(setup.kind)), luck(its_luck),
      speed(luck.between(setup.speed.low, setup.speed.high)), joins_at(to_ms(std::max(setup.joins_at, file.start))),
      stalls_at(moment_of(setup.stalls_at)), dies_at(moment_of(setup.dies_at)) {
    face.origin = setup.origin;
    face.passive = setup.passive;
    face.max_pipes = setup.max_pipes.value_or(face.max_pipes);
    face.new_pipes.udt = setup.udt;
    if (face.new_pipes.speaks == protocol::p2p) face.new_pipes.hyper_speed = false;

    const bool is_peer = face.new_pipes.speaks != protocol::server;
    // A server without ranges skips the test of its share, so `holds` has no effect on it.
    if (!is_peer && !setup.ranges) {
        face.drop_range_support();
    } else if (setup.holds < 1) {
        face.holds = is_peer ? scattered_blocks(file, setup.holds, luck) : leading_blocks(file, setup.holds);
    }
}

u64 source::top_speed() const {
    const bool has_one_useful_pipe = face.passive || !face.new_pipes.supports_ranges;
    // Widened before the multiplication, so that the product does not wrap at 32 bits.
    return u64{speed} * (has_one_useful_pipe ? 1 : face.max_pipes);
}

} // namespace rangeherd::host
