/*
 * Turns a seed into a random download scenario. `drawing` owns one dice: draw() makes the tasks,
 * task() gives each its shape, its faulty sources and one sound source, and add_limits() then lays
 * limits over the whole plan. The choices all come from that dice, so the order of draws is part
 * of the result: adding, removing or swapping one changes what a seed yields from there on. Source
 * speeds follow from the file size and `_seconds`, which is drawn once and shared by the plan's
 * tasks.
 */
#include "host/soak/draw_scenario.h"

#include "host/objects/resource.h"
#include "host/simulation/dice.h"

#include <algorithm>
#include <cmath>

namespace rangeherd::host {
namespace {

constexpr u64 KiB = 1024;
constexpr u64 MiB = 1024 * KiB;
constexpr u64 GiB = 1024 * MiB;

// A run costs about one cycle for every 128 KiB, and a cycle grows with the blocks and the peers. These bounds keep
// the product within seconds under the sanitizers.
constexpr u64 most_blocks = 2048;
// From this size on, blocks of one byte are ruled out and a peer source counts at most 4.
constexpr u64 huge_size = GiB;

// A distant peer is given at most 512 KiB at a time, however fast it could send.
constexpr u64 slowest_sound_speed = 256 * KiB;

// Some dispatchers leave some sources aside by design; docs/hosting.md lists them.
source_setup usable_for(const task_setup& file, source_setup source) {
    // An ordinary task uses only servers until it knows its size.
    if (file.type == ORDINARY_TASK && !file.size_known && source.kind >= kinds::cdn) {
        source.kind = kinds::http;
        // sound_source() may have set these for a peer kind, so they must go when the kind becomes
        // a server.
        source.udt = source.passive = false;
    }
    // Play-while-downloading gives no range to a server that cannot start in the middle.
    if (file.progressive && file.overlap) source.ranges = true;
    return source;
}

class drawing {
public:
    drawing(u64 seed, bool is_brief) : _luck(seed), _is_brief(is_brief) {}

    scenario draw();

private:
    bool one_in(u32 n) { return _luck.between(1, n) == 1; }
    double share(u32 least_percent, u32 most_percent) { return _luck.between(least_percent, most_percent) / 100.0; }
    double moment() { return _luck.between(0, _seconds * 10) / 10.0; }

    template <class T>
    T one_of(std::initializer_list<T> choices) {
        // The list must not be empty, or size() - 1 wraps around. A value listed twice gets two
        // chances.
        return choices.begin()[_luck.between(0, static_cast<u32>(choices.size() - 1))];
    }

    u64 below(u64 bound) {
        // Drawn in its own statement because the operands of | have no fixed evaluation order. The
        // bound must be above 0; callers see to that, as with below(rest + 1).
        const u64 high = _luck.between(0, all_ones);
        return (high << 32 | _luck.between(0, all_ones)) % bound;
    }

    // Every power of two below 2^bits is as likely as any other.
    u64 magnitude(u32 least_bits, u32 bits) {
        // If 18 is drawn, the result lies between 262144 and 524287.
        const u64 floor = u64{1} << _luck.between(least_bits, bits - 1);
        return floor + below(floor);
    }

    u64 file_size();
    u32 block_size(u64 size);
    task_setup task();
    void cut_into_files(task_setup& torrent);
    i32 kind_for(const task_setup& file);
    source_setup sound_source(const task_setup& file, u32 speed);
    source_setup any_source(const task_setup& file, u32 speed);
    void add_limits(scenario& plan, u64 total_speed);

    // Must stay declared before `_seconds`, as must `_is_brief`: members are initialized in this
    // order, and the initializer of `_seconds` uses both.
    dice _luck;
    bool _is_brief;
    u32 _seconds = _is_brief ? _luck.between(2, 25) : _luck.between(2, 120); // for a sound source by itself
};

u64 drawing::file_size() {
    if (one_in(8)) return one_of<u64>({1, 2, 16 * KiB, 10 * MiB - 1, 10 * MiB});
    if (_is_brief) return magnitude(0, 24);
    // The list is built before the pick, so below() uses up its draws whichever size is chosen.
    if (one_in(24)) return one_of<u64>({2 * GiB, 4 * GiB - 1, 4 * GiB, 4 * GiB + below(5 * GiB)});
    return magnitude(one_in(4) ? 0 : 18, 28);
}

u32 drawing::block_size(u64 size) {
    if (one_in(6) && size < huge_size) return 1;
    const u64 wished = one_in(4) ? magnitude(1, 24) : one_of<u64>({16 * KiB, 256 * KiB, MiB, 9'728'000});
    // Large files override the wish: 4 GiB / 2048 gives blocks of at least 2 MiB.
    return static_cast<u32>(std::max(wished, size / most_blocks));
}

void drawing::cut_into_files(task_setup& torrent) {
    u64 rest = torrent.size;
    // Each cut may take nothing or all that is left, so empty files occur. A size of 100 cut by 30
    // and 70 gives 30, 70 and 0, and the sum stays the torrent's size.
    for (u32 more = _luck.between(0, 4); more > 0; --more) rest -= torrent.files.emplace_back(below(rest + 1));
    torrent.files.push_back(rest);
    // Inserting each index at a random place among the earlier ones yields a shuffled order that
    // names each file once.
    for (u32 index = 0; index < torrent.files.size(); ++index)
        torrent.file_order.insert(torrent.file_order.begin() + _luck.between(0, index), index);
}

// An ordinary task gets the peer list in 3 of 9 cases, the cdn list in 2, the numbers 2 to 7 in 1
// and plain http or ftp in 3.
i32 drawing::kind_for(const task_setup& file) {
    if (file.type == BT_TASK && !one_in(3)) return kinds::bt;
    if (file.type == EMULE_TASK && !one_in(3)) return kinds::emule;
    if (one_in(3)) return one_of({kinds::peer, kinds::peer, 201, kinds::bt, kinds::emule, 299});
    if (one_in(3)) return one_of({kinds::cdn, 101, kinds::accelerated_cdn, 8});
    return one_in(4) ? one_of({2, 3, 4, 5, 6, 7}) : one_of({kinds::http, kinds::http, kinds::ftp});
}

source_setup drawing::sound_source(const task_setup& file, u32 speed) {
    source_setup source;
    source.kind = kind_for(file);
    source.speed = {speed, speed};
    source.connect_ms = one_of({0U, 20U, 100U, 100U, 800U, 3000U});
    if (source.kind < kinds::cdn) {
        source.origin = one_in(2);
        source.ranges = !one_in(8);
        if (one_in(2)) source.max_pipes = _luck.between(1, 4);
    } else if (source.kind >= kinds::peer) {
        source.udt = one_in(2);
        source.passive = one_in(8);
    }
    if (one_in(6)) source.joins_at = moment();
    return source;
}

// Starts from a sound source and adds faults on top. It may end up useless, which the task
// survives through the separate sound source that task() adds.
source_setup drawing::any_source(const task_setup& file, u32 speed) {
    source_setup source = sound_source(file, speed);
    source.origin = source.origin && one_in(3);
    source.speed = {std::max(speed / one_of({2U, 10U, 100U}), 1U), speed};
    if (source.kind >= kinds::peer && one_in(2))
        source.count = _luck.between(2, _is_brief || file.size >= huge_size ? 4 : 40);
    if (one_in(source.kind >= kinds::peer ? 2 : 8)) source.holds = share(0, 95);
    if (one_in(4)) source.fails = share(10, 100);
    if (one_in(5)) source.drops = share(1, 30);
    // One-byte blocks escape the cap in block_size(), so the block count is tested again here: 10
    // MiB of them get no corruption.
    if (one_in(5) && file.size / file.block_size <= most_blocks) source.corrupts = share(1, 50);
    if (one_in(6)) source.stalls_at = moment();
    if (one_in(6)) source.dies_at = moment();
    if (one_in(8) && !source.passive) source.hangs = share(10, 100);
    return source;
}

task_setup drawing::task() {
    task_setup file;
    file.size = file_size();
    file.block_size = block_size(file.size);
    file.type = one_of<u32>({ORDINARY_TASK, ORDINARY_TASK, ORDINARY_TASK, ORDINARY_TASK, BT_TASK, EMULE_TASK});
    file.link_rank = one_of<u8>({0, 10, 49, 50, 51, 80, 254, 255, 255});
    file.overlap = !one_in(5);
    file.size_known = !one_in(5);
    file.progressive = one_in(4);
    if (one_in(5)) file.start = moment();
    if (file.type == BT_TASK) cut_into_files(file);
    for (u32 left = one_in(4) ? _luck.between(1, 3) : 0; left > 0; --left) {
        const u64 pos = below(file.size);
        // The length is at most a quarter of what follows pos, rounded up, so the range stays
        // inside the file. With size 10 and pos 5 it is 1 or 2; at the last byte it is 1.
        file.priority.push_back({pos, 1 + below((file.size - pos + 3) / 4)});
    }
    for (u32 left = file.progressive ? _luck.between(0, 4) : 0; left > 0; --left)
        file.drags.push_back({moment(), below(file.size)});

    // 10 MiB over 20 seconds gives 512 KiB per second. The lower bound keeps tiny files from a
    // speed of 0, the upper one keeps the cast to 32 bits lossless.
    const auto speed = static_cast<u32>(std::clamp(file.size / _seconds, 2 * KiB, 512 * MiB));
    const source_setup sound = usable_for(file, sound_source(file, speed));
    for (u32 left = _luck.between(0, _is_brief ? 3 : 6); left > 0; --left)
        file.sources.push_back(any_source(file, speed));
    // The sound source lands anywhere among the others, first and last included.
    file.sources.insert(file.sources.begin() + _luck.between(0, static_cast<u32>(file.sources.size())), sound);
    return file;
}

void drawing::add_limits(scenario& plan, u64 total_speed) {
    // Half, all or four times the summed speed; multiplying first keeps the half exact to the
    // byte.
    if (one_in(4)) plan.link = total_speed * one_of({1U, 2U, 8U}) / 2;
    if (one_in(8)) plan.settings["env"]["user_download_speed_limit"] = static_cast<i64>(std::min(total_speed, GiB));
    if (!one_in(3)) return;

    auto& env = plan.settings["env"];
    env["enable_connection_optimization"] = i64{1};
    if (!one_in(4)) env["user_global_udt_connection_limit"] = one_of<i64>({1, 3, 10, 60});
    if (!one_in(4)) env["user_global_tcp_connection_limit"] = one_of<i64>({1, 3, 10, 80});
    for (u32 left = _luck.between(0, 2); left > 0; --left) {
        const double from = moment();
        plan.congestion.push_back({from, from + _luck.between(1, 60), _luck.between(1, 2)});
    }
}

scenario drawing::draw() {
    scenario plan;
    plan.seed = _luck.between(1, all_ones);
    plan.reentrant = one_in(3);
    // Either 0 or close below the top of the counter: with `_seconds` at 20, at most 20000 ticks
    // before all_ones.
    if (one_in(3)) plan.start_tick = one_in(3) ? 0 : all_ones - _luck.between(0, _seconds * 1000);

    u64 total_speed = 0;
    for (u32 left = one_in(6) && !_is_brief ? _luck.between(2, 5) : 1; left > 0; --left) {
        const u64 size = plan.tasks.emplace_back(task()).size;
        total_speed += std::max(size / _seconds, 2 * KiB);
        // Adds to the limit the plan already has, summed over the tasks: 1 GiB adds 4096 seconds,
        // a file under 256 KiB none.
        plan.time_limit += std::floor(static_cast<double>(size) / slowest_sound_speed);
    }
    add_limits(plan, total_speed);
    return plan;
}

} // namespace

scenario draw_scenario(u64 seed, bool is_brief) {
    scenario plan = drawing(seed, is_brief).draw();
    plan.about = "Drawn from seed " + std::to_string(seed) + ".";
    return plan;
}

} // namespace rangeherd::host
