#include "host/objects/engine.h"
#include "host/scenario/scenario.h"

#include <algorithm>
#include <numeric>

namespace rangeherd::host {
namespace {

// Far beyond any real case, and low enough that no sum or product of them overflows.
constexpr u64 most_bytes = u64{1} << 50;
constexpr u32 most_seconds = 10'000'000;

constexpr u32 worst_congestion = 2;

// Checks the keys below one path.
struct checker {
    std::string path;

    checker below(const char* list, std::size_t index) const {
        return {path + list + "[" + std::to_string(index) + "]."};
    }

    void require(bool holds, const char* key, const std::string& demand) const {
        if (!holds) throw scenario_error(path + key + ": " + demand);
    }

    void between(u64 value, u64 least, u64 most, const char* key) const {
        require(value >= least && value <= most, key,
                "must be from " + std::to_string(least) + " to " + std::to_string(most));
    }

    void time(double seconds, const char* key) const {
        require(seconds >= 0 && seconds <= most_seconds, key,
                "a time must be from 0 to " + std::to_string(most_seconds) + " seconds");
    }

    void share(double value, const char* key) const { require(value >= 0 && value <= 1, key, "must be from 0 to 1"); }
};

void check_source(const checker& check, const source_setup& source) {
    check.between(source.count, 1, engine::max_resources, "count");
    check.require(source.speed.low <= source.speed.high, "speed", "low must not be above high");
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
        check.between(size, 0, task.size, "files");
        total += size;
    }
    check.require(task.files.empty() || total == task.size, "files",
                  "add up to " + std::to_string(total) + ", but the size is " + std::to_string(task.size));

    std::vector<u32> indices(task.files.size());
    std::iota(indices.begin(), indices.end(), 0);
    const std::vector<u32>& order = task.file_order;
    check.require(order.empty() || std::is_permutation(order.begin(), order.end(), indices.begin(), indices.end()),
                  "file_order", "must name each of the files once, counting from 0");
}

void check_task(const checker& check, const task_setup& task) {
    check.between(task.size, 1, most_bytes, "size");
    check.between(task.count, 1, engine::max_resources, "count");
    check.time(task.start, "start");
    check.between(task.type, ORDINARY_TASK, EMULE_TASK, "type");
    check.between(task.block_size, 1, all_ones, "block_size");
    for (const range& bytes : task.priority) {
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

} // namespace

void validate(const scenario& plan) {
    const checker check;
    check.time(plan.time_limit, "time_limit");
    check.between(plan.link.value_or(1), 1, most_bytes / 1000, "link");
    for (const congestion_setup& spell : plan.congestion) {
        check.time(spell.from, "congestion");
        check.time(spell.to, "congestion");
        check.require(spell.from <= spell.to, "congestion", "must not end before it begins");
        check.require(spell.level <= worst_congestion, "congestion", "the level must be 0, 1 or 2");
    }

    check.require(!plan.tasks.empty(), "tasks", "must not be empty");
    u64 sources = 0;
    for (std::size_t i = 0; i < plan.tasks.size(); ++i) {
        const task_setup& task = plan.tasks[i];
        check_task(check.below("tasks", i), task);
        for (const source_setup& source : task.sources) sources += u64{task.count} * source.count;
    }
    check.require(sources <= engine::max_resources, "tasks",
                  "more than " + std::to_string(engine::max_resources) + " sources in all");
}

} // namespace rangeherd::host
