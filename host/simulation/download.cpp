/*
 * Takes one task through its life. The constructor sets up the sources and books the start, the
 * arrivals and the drags with the world; start then makes the bridge, and from there the module
 * opens pipes, each of which gets a connection. Arriving bytes come back through receive, which
 * stores them, tells the module and sends bad blocks out again. Between steps tidy_up records
 * ended waits, drops finished pipes and stops a complete task. `_bridge` doubles as the sign that
 * the task is running, and booked steps look at it when their time comes.
 */
#include "host/simulation/download.h"

#include "host/simulation/speed_bounds.h"

#include <algorithm>
#include <numeric>

namespace rangeherd::host {
namespace {

// A drag counts as served once this much from its position, or the rest of a shorter tail, is no
// longer needed.
constexpr u64 bytes_to_resume_play = 1024 * 1024;

// After this pause a passive source calls again, when its connection has ended or was refused.
constexpr u64 call_again_ms = 10'000;

std::vector<bt_file_entry> file_entries(const std::vector<u64>& sizes) {
    std::vector<bt_file_entry> entries;
    for (const u64 size : sizes) {
        const std::string name = "file-" + std::to_string(entries.size());
        bt_file_entry& entry = entries.emplace_back();
        entry.size = size;
        // Copies at most what the array holds and adds no terminator; the length tells where the
        // name ends.
        entry.name_length = static_cast<u32>(name.copy(entry.name.data(), entry.name.size()));
    }
    return entries;
}

} // namespace

download::download(world& its_world, plugin& module, const task_setup& its_setup, dice& luck)
    : _world(its_world), _setup(its_setup), _task(_world.objects.add_task(_setup.size_known ? _setup.size : 0)),
      _file(_task, _setup, _sources, _world.duties.one_corrector) {
    _task.type = _setup.type;
    _task.priority = _setup.priority;
    _task.can_correct = [this](range block, const pipe& asking) { return _file.may_correct(block, asking.source); };

    for (const source_setup& entry : _setup.sources) {
        for (u32 copy = 0; copy < entry.count; ++copy) {
            // The callbacks below and the connections keep references to the source, which a deque
            // leaves valid as it grows at the end. Each source gets dice of its own, so its draws
            // do not shift with those of the others.
            source& far_end = _sources.emplace_back(_task, _setup, entry, luck.fork());
            far_end.face.on_create_pipe = [this, &far_end](pipe& created) {
                _connections.push_back(std::make_shared<connection>(_world, *this, far_end, created));
            };
            far_end.face.on_abandon = [this, &far_end](resource&) { on_abandon(far_end); };
        }
    }
    plan_start(module);
}

void download::plan_start(plugin& module) {
    const u64 start_at = to_ms(_setup.start);
    _world.at(start_at, [this, &module] { start(module); });

    // A set, so that sources joining at the same moment are offered in a single call.
    std::set<u64> arrivals;
    for (const source& each : _sources) arrivals.insert(each.joins_at);
    for (const u64 moment : arrivals) while_running(moment, [this, moment] { insert_sources(moment); });

    for (const drag_setup& drag : _setup.drags) {
        const u64 moment = std::max(to_ms(drag.time), start_at);
        // A drag to 4.5 MiB in a file of 5 MiB waits for the last half MiB only.
        _drags.push_back({{drag.pos, std::min(bytes_to_resume_play, _setup.size - drag.pos)}, moment, {}});
        while_running(
            moment, [this, pos = drag.pos] { _world.in_module([&] { query<IVellControl>(*_bridge)->DragTo(pos); }); });
    }

    u64 pos = 0;
    // The exchange yields the old position while moving on to the next: sizes 100, 0 and 50 begin
    // at 0, 100 and 100.
    for (const u64 size : _setup.files) _files.push_back({{std::exchange(pos, pos + size), size}, start_at, {}});
}

// The bridge is tested when the moment comes, not at booking, so a step due before the start or
// after the end does nothing. The action holds a bare `this`: the download must live for as long
// as the world may run it.
void download::while_running(u64 moment, std::function<void()> step) {
    _world.at(moment, [this, step = std::move(step)] {
        if (_bridge) step();
    });
}

void download::start(plugin& module) {
    _world.in_module([&] {
        _bridge = module.create_bridge(_task);
        // Without a bridge the steps booked through while_running do nothing, and so does tidy_up.
        if (!_bridge) return _world.objects.report("CreateDispatcherBridge failed");

        // The switch of mode makes the dispatcher, so all that it is made from must have been told before.
        _bridge->SetBlockSize(_setup.block_size);
        _bridge->set_link_rank(_setup.link_rank);
        if (_setup.type == BT_TASK) describe_torrent();
        _bridge->SetPermitOverlapDownload(_setup.progressive ? PROGRESSIVE_DISPATCH : NORMAL_DISPATCH, _setup.overlap);
    });
}

void download::describe_torrent() {
    // A torrent without listed files is described as one file of the full size. The record only
    // points into this vector, which must therefore outlast the call that passes it on.
    const std::vector<bt_file_entry> files =
        file_entries(_setup.files.empty() ? std::vector{_setup.size} : _setup.files);
    bt_seed_record record;
    record.file_count = static_cast<u32>(files.size());
    record.files = files.data();

    std::vector<u32> order = _setup.file_order;
    if (order.empty()) {
        order.resize(files.size());
        std::iota(order.begin(), order.end(), 0);
    }

    const auto control = query<IVellControl2>(*_bridge);
    control->SetBtSeedFileInfo(&record, 0);
    control->SetBtFilePriority(static_cast<u32>(order.size()), order.data());
}

void download::insert_sources(u64 joining_at) {
    std::vector<source*> newcomers;
    for (source& each : _sources) {
        if (each.joins_at == joining_at) newcomers.push_back(&each);
    }
    offer(newcomers);
}

// A passive source calls as soon as it has been offered.
void download::offer(const std::vector<source*>& found) {
    std::vector<IResource*> faces;
    for (source* each : found) {
        faces.push_back(&each->face);
        if (each->face.passive)
            while_running(_world.now() + each->setup.connect_ms, [this, each] { take_call(*each); });
    }
    _world.in_module([&] { _bridge->InsertResources(static_cast<u32>(faces.size()), faces.data()); });
}

void download::on_abandon(source& gone) {
    ++gone.abandons;
    // The module keeps a half-repaired block for the source that began it, for as long as that is listed.
    for (auto& [pos, workers] : _task.corrections) workers.erase(gone.face.id);
    if (!_world.duties.offer_again) return;

    while_running(_world.now() + offer_again_ms, [this, &gone] {
        // Asked again after the pause, since the source may have died in the meantime.
        if (!comes_back(gone, _world.now())) return;
        // Cleared before the offer, because take_call turns away a source that is still marked as
        // abandoned.
        gone.face.abandoned = false;
        offer({&gone});
    });
}

void download::take_call(source& caller) {
    if (caller.face.abandoned || caller.is_dead(_world.now())) return;
    pipe& accepted = caller.face.accept_pipe();
    // The connection is in place before the module sees the pipe, so ranges assigned within
    // InsertPassivePipe reach its callbacks. The local pointer keeps it alive whatever becomes of
    // the list during that call.
    const auto call = _connections.emplace_back(std::make_shared<connection>(_world, *this, caller, accepted));

    // Stands for a refusal when luck is against the call: the module is then not asked, and the
    // pipe is closed below.
    HRESULT answer = S_FALSE;
    if (!caller.luck.chance(caller.setup.fails)) {
        _world.in_module([&] { answer = _bridge->InsertPassivePipe(&accepted); });
    }
    if (answer == S_OK) {
        call->review();
    } else if (!accepted.is_retired) {
        caller.face.CloseDataPipe(&accepted);
    }
}

// The module cannot open the pipe of a passive source again, so the engine takes it away and awaits a new call.
void download::drop_ended_calls() {
    // Walks a copy, as the loop erases from the list.
    for (const auto& each : std::vector(_connections)) {
        pipe& call = each->face();
        if (!call.source.passive || call.is_open()) continue;
        if (!call.is_retired) _world.in_module([&] { _bridge->RemoveOutterPipe(&call); });
        while_running(_world.now() + call_again_ms, [this, &caller = each->far_end()] { take_call(caller); });
        std::erase(_connections, each);
    }
}

void download::receive(source& sender, pipe& carrier, range bytes) {
    const bool learns_size = _task.file_size == 0;
    // The size is set before the module hears of the bytes, so it is there to be read during that
    // call. `learns_size` has to be taken earlier, for this line changes what it tests.
    if (learns_size) _task.learn_size(_setup.size);
    _file.write(sender, bytes);
    _world.in_module([&] { carrier.receive(bytes); });

    if (learns_size && dispatches_on_size(_world.duties, _setup)) dispatch(_task.whole_file());
    for (const range& bad : _file.check_blocks(bytes)) dispatch(bad);
}

void download::dispatch(range bytes) {
    _world.in_module([&] { _bridge->DispatchRanges({1, &bytes}); });
}

void download::end_waits() {
    const u64 now = _world.now();
    for (std::vector<wait>* waits : {&_drags, &_files}) {
        for (wait& each : *waits) {
            // A finished file also ends waits that have not begun. For a drag planned at 60 s and
            // a file complete at 40 s, the inner minimum makes the wait 0 instead of letting it
            // wrap.
            const bool has_begun = now >= each.since || is_complete();
            if (each.seconds || !has_begun || _task.needed.overlaps(each.bytes)) continue;
            each.seconds = to_seconds(now - std::min(now, each.since));
        }
    }
}

void download::tidy_up() {
    if (!_bridge) return;
    // Must come before stop: with the bridge gone, this method returns at once, and the waits that
    // the last bytes ended would stay open.
    end_waits();
    count_open_pipes();
    if (is_complete()) return stop();
    drop_ended_calls();
    // Ended calls of passive sources are left to drop_ended_calls, which also books the next call.
    std::erase_if(_connections,
                  [](const auto& each) { return each->face().is_retired && !each->face().source.passive; });
}

void download::stop() {
    // The minimum keeps the first moment if the task is stopped twice.
    _stopped_at = std::min(_stopped_at, _world.now());
    // The bridge goes before the connections, so that pipes closed during its release still have
    // their callbacks.
    _world.in_module([this] { _bridge.reset(); });
    _connections.clear();
}

void download::count_open_pipes() {
    const auto is_open = [](const auto& each) { return each->face().is_open(); };
    const auto open = static_cast<u32>(std::count_if(_connections.begin(), _connections.end(), is_open));
    _peak_pipes = std::max(_peak_pipes, open);
}

void download::note_open() {
    _first_open_at = std::min(_first_open_at, _world.now());
    count_open_pipes();
}

task_report download::make_report(std::optional<u64> link) const {
    task_report outcome;
    outcome.complete = is_complete();
    outcome.missing = _task.needed.within({0, _setup.size});
    // A task that is still running is measured up to now. The minimum in the next line gives 0 for
    // one whose start has not come.
    const u64 ended_at = std::min(_stopped_at, _world.now());
    outcome.seconds = to_seconds(ended_at - std::min(ended_at, to_ms(_setup.start)));
    outcome.corrupt_blocks = _file.corrupt_blocks();
    outcome.peak_pipes = _peak_pipes;
    if (_first_open_at != never)
        outcome.first_open_seconds = to_seconds(_first_open_at - std::min(_first_open_at, to_ms(_setup.start)));
    for (const wait& each : _drags) outcome.drag_waits.push_back(each.seconds);
    for (const wait& each : _files) outcome.file_seconds.push_back(each.seconds);

    std::vector<supply> supplies;
    outcome.sources.resize(_setup.sources.size());
    for (const source& each : _sources) {
        const u64 kept = each.kept.length();
        const source_report gave{kept, each.sent_bytes - kept, each.opens, each.failures, each.abandons};
        // Copies made from one entry are added up in one row, found by the entry's place in the
        // list. This needs `setup` to refer to the very element of `_setup.sources`, and that list
        // to stay where it is.
        outcome.sources[static_cast<std::size_t>(&each.setup - _setup.sources.data())] += gave;
        outcome.wasted_bytes += gave.wasted_bytes;
        outcome.opens += gave.opens;
        // A source that never answers a connect gives nothing.
        const u64 ends_at = each.setup.hangs >= 1 ? each.joins_at : std::min(each.stalls_at, each.dies_at);
        supplies.push_back({each.joins_at, ends_at, each.top_speed()});
    }
    // The finish is counted from the beginning of the run, so the task's start is taken off. If
    // there is none, best_seconds is left as it was.
    if (const auto finish = earliest_finish(_setup.size, supplies, link)) outcome.best_seconds = *finish - _setup.start;
    return outcome;
}

} // namespace rangeherd::host
