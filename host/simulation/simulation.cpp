/*
 * Drives downloads against the module in fixed steps of virtual time. The constructor turns the
 * plan into a world, settings and downloads, and `run` then calls `start`, repeats `step` until
 * `is_over`, and ends with `finish` and `make_report`. Within a step, timers and planned actions
 * go first and data moves after them, with the open pipes of all downloads sharing one link.
 */
#include "host/simulation/simulation.h"

#include "host/simulation/speed_bounds.h"
#include "platform/catch_broken_invariant.h"

#include <algorithm>

namespace rangeherd::host {
namespace {

void fill(value_store& store, const value_table& table) {
    for (const auto& [section, values] : table) {
        for (const auto& [key, value] : values) store.set(section, key, value);
    }
}

// The module only takes the user's limit into account. Keeping to it is the engine's job.
std::optional<u32> user_speed_limit(const value_store& settings) {
    const i64 limit = settings.integer("env", "user_download_speed_limit").value_or(all_ones);
    // An unset limit reads as `all_ones`, which means no limit, as do zero and negative values.
    if (limit <= 0 || limit >= all_ones) return std::nullopt;
    return static_cast<u32>(limit);
}

} // namespace

// `_plan` must stay the first member: the others are built from it, and the downloads are made
// from its entries.
simulation::simulation(scenario plan, entry_points module)
    : _plan(std::move(plan)), _world(_plan.start_tick, _plan.reentrant, _plan.engine), _module(_world.objects, module),
      _link(_plan.link) {
    validate(_plan);
    // The settings must be filled before the user's limit is read from them.
    fill(objects().settings, _plan.settings);
    fill(objects().statistics, _plan.statistics);
    if (const auto limit = user_speed_limit(objects().settings)) {
        objects().speed_limit.bytes_per_second = *limit;
        // The tighter of the two applies: a link of 5000 and a limit of 2000 give 2000. Without a
        // link, the limit becomes the link.
        _link = std::min<u64>(_link.value_or(*limit), *limit);
    }

    dice luck(_plan.seed);
    for (const task_setup& entry : _plan.tasks) {
        for (u32 copy = 0; copy < entry.count; ++copy) _downloads.emplace_back(_world, _module, entry, luck);
    }
}

void simulation::start() {
    _world.in_module([this] {
        if (FAILED(_module.init())) throw module_error("the module failed to start");
    });
}

bool simulation::is_over() const {
    // The time limit ends the run even if tasks are unfinished.
    return now() >= to_ms(_plan.time_limit) ||
           std::all_of(_downloads.begin(), _downloads.end(), [](const download& each) { return each.is_complete(); });
}

void simulation::step() {
    // Comes before the timers run, so that the module finds the current level when they fire.
    report_congestion();
    _world.run_until(now() + step_ms);
    move_data();
    for (download& each : _downloads) each.tidy_up();
}

// The module clears the level whenever it has read it, so a spell is reported again and again.
void simulation::report_congestion() {
    u32 level = 0;
    for (const congestion_setup& spell : _plan.congestion) {
        // A spell includes its first moment but not its last. Where spells overlap, the highest
        // level counts.
        if (now() >= to_ms(spell.from) && now() < to_ms(spell.to)) level = std::max(level, spell.level);
    }
    // After a spell, zero is written once to clear the level. From then on both values are zero
    // and the statistic is left alone.
    if (level != 0 || _congestion != 0) objects().statistics.set("autonomous_lan", "network_condition", i64{level});
    _congestion = level;
}

void simulation::move_data() {
    // A list of its own, because the module adds pipes while data arrives.
    std::vector<connection*> open;
    // The list holds bare pointers, so no connection may be destroyed before the last transfer
    // below.
    for (const download& task : _downloads) {
        for (const auto& each : task.connections()) {
            if (each->face().is_open()) open.push_back(each.get());
        }
    }
    // Done for all pipes before any demand is read, so that the shares reflect what it changed.
    for (connection* each : open) each->try_its_luck(step_ms);

    std::vector<u64> shares;
    shares.reserve(open.size());
    for (const connection* each : open) shares.push_back(each->demand(step_ms));
    // Capacity is bytes per second times milliseconds: 1000 over a step of 50 gives 50000. Demands
    // and shares must be in that unit too. Without a link, each pipe gets its full demand.
    if (_link) shares = share_fairly(*_link * step_ms, shares);
    for (std::size_t i = 0; i < open.size(); ++i) open[i]->transfer(shares[i], step_ms);
}

void simulation::finish() {
    for (download& each : _downloads) each.stop();
    // Plans are dropped after the downloads stop and before the module does, so that none made
    // while stopping can run later.
    _world.cancel_plans();
    _world.in_module([this] { _module.finish(); });
}

report simulation::make_report() const {
    report outcome;
    for (const download& each : _downloads) outcome.tasks.push_back(each.make_report(_link));
    // Copied as they stand now, so what `finish` finds is included only if it ran before.
    outcome.violations = _world.objects.violations;
    outcome.module_cpu_ms = std::chrono::duration<double, std::milli>(_world.module_time()).count();
    return outcome;
}

report run(const scenario& plan, entry_points module, const std::function<void(simulation&)>& after_step) {
    // Lives outside the guarded call, so that a broken run can still be reported on.
    std::unique_ptr<simulation> running;
    const auto broken = platform::catch_broken_invariant([&] {
        running = std::make_unique<simulation>(plan, module);
        running->start();
        while (!running->is_over()) {
            running->step();
            if (after_step) after_step(*running);
        }
        running->finish();
    });

    // If the invariant broke during construction, there is no simulation and the report starts out
    // empty.
    report outcome = running ? running->make_report() : report{};
    if (broken) {
        outcome.violations.push_back("broken invariant: " + *broken);
        outcome.module_is_broken = true;

        // The module must not be called again, not even to release it, and it still points into the engine.
        [[maybe_unused]] static const simulation* volatile wreck = nullptr;
        // Gives up ownership without running a destructor.
        wreck = running.release();
    }
    return outcome;
}

} // namespace rangeherd::host
