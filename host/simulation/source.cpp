#include "host/simulation/source.h"

namespace rangeherd::host {
namespace {

u64 block_count(const task_spec& file) { return (file.size + file.block_size - 1) / file.block_size; }

range_set scattered_blocks(const task_spec& file, double share, dice& luck) {
    // Tiny blocks are drawn in runs, or a peer's holdings would take more memory than the file.
    constexpr u64 most_draws = 8192;
    const u64 run = (block_count(file) + most_draws - 1) / most_draws * file.block_size;
    range_set held;
    for (u64 pos = 0; pos < file.size; pos += run) {
        if (luck.chance(share)) held.add({pos, std::min(run, file.size - pos)});
    }
    return held;
}

range_set leading_blocks(const task_spec& file, double share) {
    const auto blocks = static_cast<u64>(std::llround(static_cast<double>(block_count(file)) * share));
    return {{0, std::min(blocks * file.block_size, file.size)}};
}

u64 moment_of(const std::optional<double>& seconds) { return seconds ? to_ms(*seconds) : never; }

} // namespace

source::source(task& owner, const task_spec& file, const source_spec& its_spec, dice its_luck)
    : spec(its_spec), face(owner.add_resource(spec.kind)), luck(its_luck),
      speed(luck.between(spec.speed.low, spec.speed.high)), joins_at(to_ms(std::max(spec.joins_at, file.start))),
      stalls_at(moment_of(spec.stalls_at)), dies_at(moment_of(spec.dies_at)) {
    face.origin = spec.origin;
    face.passive = spec.passive;
    face.max_pipes = spec.max_pipes.value_or(face.max_pipes);
    face.new_pipes.udt = spec.udt;
    if (face.new_pipes.speaks == protocol::p2p) face.new_pipes.hyper_speed = false;

    const bool is_peer = face.new_pipes.speaks != protocol::server;
    if (!is_peer && !spec.ranges) {
        face.drop_range_support();
    } else if (spec.holds < 1) {
        face.holds = is_peer ? scattered_blocks(file, spec.holds, luck) : leading_blocks(file, spec.holds);
    }
}

u64 source::top_speed() const {
    const bool has_one_useful_pipe = face.passive || !face.new_pipes.supports_ranges;
    return u64{speed} * (has_one_useful_pipe ? 1 : face.max_pipes);
}

} // namespace rangeherd::host
