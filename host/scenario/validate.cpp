/*
 * Checks a scenario from the outside in: validate looks at the module values, then at the run's
 * limits, then at the tasks with their files, drags and sources. The checks share no state; a
 * checker made by `below` carries the place in the scenario down to the next level. Optional
 * numbers go in through value_or, so an absent one is checked as 1 or 0. Other code leans on these
 * bounds: download, for one, subtracts a drag's position from the size without a test of its own.
 */
#include "host/objects/engine.h"
#include "host/scenario/checker.h"
#include "host/scenario/module_keys.h"

#include <algorithm>
#include <numeric>

namespace rangeherd::host {
namespace {

// Far beyond any real case, and low enough that no sum or product of them overflows.
constexpr u64 most_bytes = u64{1} << 50;

// The message in check_run spells out the levels, so the two must change together.
constexpr u32 worst_congestion = 2;

// Resource type codes come in families of a hundred, up to eMule's. A code beyond them is no kind that an engine
// reports, and the module would take it for a plain peer.
constexpr i32 last_known_kind = kinds::emule + 99;

void check_source(const checker& check, const source_setup& source) {
    check.require(source.kind >= 0 && source.kind <= last_known_kind, "kind",
                  "must be a resource type code: 0-99 a server, 100-199 a CDN node, 200-299 a peer, 300-399 a "
                  "BitTorrent peer, 400-499 an eMule peer");
    check.between(source.count, 1, engine::max_resources, "count");
    // A source that sends nothing is one that stalls: `stalls_at` 0 says so, and lets a run end.
    check.require(source.speed.low >= 1, "speed", "must be 1 or more; a source that sends nothing has stalls_at 0");
    check.require(source.speed.low <= source.speed.high, "speed", "low must not be above high");
    // An absent max_pipes is checked as 1 here; check_room counts it at the usual number for the
    // source's kind.
    check.between(source.max_pipes.value_or(1), 1, engine::max_pipes, "max_pipes");
    check.share(source.holds, "holds");
    check.share(source.fails, "fails");
    check.share(source.hangs, "hangs");
    check.require(source.hangs == 0 || !source.passive, "hangs", "a passive source calls, and answers");
    check.share(source.drops, "drops");
    check.share(source.corrupts, "corrupts");
    check.time(source.joins_at, "joins_at");
    check.time(source.stalls_at.value_or(0), "stalls_at");
    check.time(source.dies_at.value_or(0), "dies_at");
}

void check_files(const checker& check, const task_setup& task) {
    check.require(task.files.empty() || task.type == BT_TASK, "files", "only a torrent (type 1) has files");
    u64 total = 0;
    for (const u64 size : task.files) {
        // Zero is let through, so a torrent may hold empty files.
        check.between(size, 0, task.size, "files");
        total += size;
    }
    check.require(task.files.empty() || total == task.size, "files",
                  "add up to " + std::to_string(total) + ", but the size is " + std::to_string(task.size));

    std::vector<u32> indices(task.files.size());
    std::iota(indices.begin(), indices.end(), 0);
    const std::vector<u32>& order = task.file_order;
    // Lists of unequal length are no permutation, so a missing index fails just as a repeated one
    // does. With three files, 2, 0, 1 passes; 0, 1 and 0, 1, 1 do not.
    check.require(order.empty() || std::is_permutation(order.begin(), order.end(), indices.begin(), indices.end()),
                  "file_order", "must name each of the files once, counting from 0");
}

void check_task(const checker& check, const task_setup& task) {
    // Zero must stay out: download hands add_task a 0 when the size is not to be known, and reads
    // a file_size of 0 as just that.
    check.between(task.size, 1, most_bytes, "size");
    check.between(task.count, 1, engine::max_resources, "count");
    check.time(task.start, "start");
    check.between(task.type, ORDINARY_TASK, EMULE_TASK, "type");
    check.between(task.block_size, 1, all_ones, "block_size");
    for (const range& bytes : task.priority) {
        // Testing `pos` first keeps the subtraction from wrapping, and comparing with the
        // remainder avoids a sum that could overflow. In a file of 100 bytes, position 90 with
        // length 10 fits, and length 11 does not.
        check.require(bytes.pos < task.size && bytes.length <= task.size - bytes.pos, "priority",
                      "must lie within the file");
    }
    for (const drag_setup& drag : task.drags) {
        check.time(drag.time, "drags");
        check.require(drag.pos < task.size, "drags", "must lie within the file");
    }
    check_files(check, task);
    check.require(!task.sources.empty(), "sources", "must not be empty");
    for (std::size_t i = 0; i < task.sources.size(); ++i) check_source(check.below("sources", i), task.sources[i]);
}

// A pipe leaves the engine's pool only once it is closed and released, so the pool must hold every pipe that the
// sources allow at once.
void check_room(const checker& check, const std::vector<task_setup>& tasks) {
    u64 sources = 0;
    u64 pipes = 0;
    for (const task_setup& task : tasks) {
        for (const source_setup& source : task.sources) {
            // Two copies of a task with 3 sources of 4 pipes add 6 to the sources and 24 to the
            // pipes. Widening the first count makes the product 64 bits wide.
            const u64 copies = u64{task.count} * source.count;
            sources += copies;
            pipes += copies * source.max_pipes.value_or(usual_max_pipes(source.kind));
        }
    }
    check.require(sources <= engine::max_resources, "tasks",
                  "more than " + std::to_string(engine::max_resources) + " sources in all");
    check.require(pipes <= engine::max_pipes, "tasks",
                  "the sources allow " + std::to_string(pipes) + " pipes at once, more than the engine's room for " +
                      std::to_string(engine::max_pipes) + " (count times max_pipes, over all sources and copies)");
}

void check_run(const checker& check, const scenario& plan) {
    check.positive_time(plan.time_limit, "time_limit");
    // A thousandth of most_bytes, so that a link times 1000 still stays within that bound.
    check.between(plan.link.value_or(1), 1, most_bytes / 1000, "link");
    for (const congestion_setup& spell : plan.congestion) {
        check.time(spell.from, "congestion");
        check.time(spell.to, "congestion");
        check.require(spell.from <= spell.to, "congestion", "must not end before it begins");
        check.require(spell.level <= worst_congestion, "congestion", "the level must be 0, 1 or 2");
    }
}

void check_tasks(const checker& check, const std::vector<task_setup>& tasks) {
    check.require(!tasks.empty(), "tasks", "must not be empty");
    for (std::size_t i = 0; i < tasks.size(); ++i) check_task(check.below("tasks", i), tasks[i]);
    // Needs the whole list, since tasks that fit on their own can exceed the pool together.
    check_room(check, tasks);
}

} // namespace

void validate(const scenario& plan) {
    check_module_values(plan);
    const checker check;
    check_run(check, plan);
    check_tasks(check, plan.tasks);
}

} // namespace rangeherd::host
