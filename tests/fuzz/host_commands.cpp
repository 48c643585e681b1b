// The commands of a fuzz script: each is one thing an engine may do, with the values of the script.
#include "tests/fuzz/hostile_host.h"

#include <log4cplus/logger.h>

namespace rangeherd::fuzz {
namespace {

constexpr std::size_t max_tasks = 16;
constexpr std::size_t max_sources = 64;
constexpr u64 longest_wait_ms = 120'000;

struct setting {
    bool is_statistic;
    const char* section;
    const char* key;
};

// The integer and boolean keys of the settings page; texts and the files of dispatch statistics are left out.
constexpr setting settings[] = {
    {false, "env", "user_download_speed_limit"},
    {false, "env", "enable_connection_optimization"},
    {false, "env", "user_global_udt_connection_limit"},
    {false, "env", "user_global_tcp_connection_limit"},
    {false, "env", "statistic_rangeherd_switch"},
    {false, "global_dispatcher", "connect_dispatch_interval"},
    {false, "global_dispatcher", "max_open_count_each_task"},
    {false, "global_dispatcher", "reserve_tracker_peer_interval"},
    {false, "dispatch_config", "dispatch_period"},
    {false, "dispatch_config", "default_task_link_rank"},
    {false, "dispatch_config", "max_res_count"},
    {false, "dispatch_config", "max_pipe_count"},
    {false, "dispatch_config", "max_pipe_on_same_host"},
    {false, "dispatch_config", "max_non_p2sp_pipes_count"},
    {false, "dispatch_config", "hot_vindex_resource_cnt"},
    {false, "dispatch_config", "origninal_default_thread_count"},
    {false, "dispatch_config", "original_default_retry_count"},
    {false, "dispatch_config", "original_default_retry_wait_seconds"},
    {false, "dispatch_config", "max_retry_times"},
    {false, "dispatch_config", "retry_delay_base_factor"},
    {false, "dispatch_config", "acc_cdn_retry_max_internal"},
    {false, "dispatch_config", "same_nat_peer_retry_time"},
    {false, "dispatch_config", "min_exp_retry_internal"},
    {false, "dispatch_config", "max_exp_retry_internal"},
    {false, "dispatch_config", "max_retry_internal"},
    {false, "dispatch_config", "max_recv_data_internal_http"},
    {false, "dispatch_config", "max_recv_data_internal_ftp"},
    {false, "dispatch_config", "speed_calc_sample_count"},
    {false, "dispatch_config", "peer_speed_calc_sample_count"},
    {false, "dispatch_config", "down_speed_calc_sample_count"},
    {false, "dispatch_config", "_avg_down_speed_calc_sample_count"},
    {false, "dispatch_config", "max_speed_tracer_time_cycle"},
    {false, "dispatch_config", "calc_task_speed_cycle"},
    {false, "dispatch_config", "calc_speed_pipe_score_fator"},
    {false, "dispatch_config", "server_default_score"},
    {false, "dispatch_config", "cdn_default_score"},
    {false, "dispatch_config", "same_nat_peer_default_score"},
    {false, "dispatch_config", "bt_peer_default_score"},
    {false, "dispatch_config", "emule_peer_default_score"},
    {false, "dispatch_config", "peer_default_score"},
    {false, "dispatch_config", "use_new_global_dispatcher_strategy"},
    {false, "dispatch_config", "default_res_use_priority"},
    {false, "dispatch_config", "default_res_level"},
    {false, "dispatch_config", "server_usable_score_define"},
    {false, "dispatch_config", "default_bandwidth"},
    {false, "dispatch_config", "min_bandwidth"},
    {false, "dispatch_config", "max_bandwidth"},
    {false, "dispatch_config", "small_file_size"},
    {false, "normal_dispatcher", "additional_connect_time"},
    {false, "normal_dispatcher", "min_expect_len_factor"},
    {false, "normal_dispatcher", "uad_min_expect_len_factor"},
    {false, "normal_dispatcher", "min_expect_len_max_factor"},
    {false, "normal_dispatcher", "multiplicator_for_expect_len"},
    {false, "normal_dispatcher", "min_divide_len"},
    {false, "normal_dispatcher", "min_block_len_to_cut"},
    {false, "normal_dispatcher", "max_dispatch_server_pipe_count"},
    {false, "normal_dispatcher", "max_dispatch_p2p_pipe_count"},
    {false, "normal_dispatcher", "cacl_density_period"},
    {false, "normal_dispatcher", "max_low_density_count"},
    {false, "normal_dispatcher", "low_density_divisor"},
    {false, "small_dispatcher", "additional_connect"},
    {false, "small_dispatcher", "min_big_block_len"},
    {false, "small_dispatcher", "to_finish_len_percent"},
    {false, "small_dispatcher", "multiplicator_for_expect_len"},
    {false, "small_dispatcher", "p2p_min_block_len"},
    {false, "small_dispatcher", "max_overlap_count"},
    {false, "small_dispatcher", "permit_overlap_download"},
    {true, "normal_connect_dispatch", "bandwidth_division_small_middle"},
    {true, "normal_connect_dispatch", "max_open_once_limit_small_bandwidth"},
    {true, "normal_connect_dispatch", "max_open_once_limit_middle_bandwidth"},
    {true, "normal_connect_dispatch", "max_open_once_limit_large_bandwidth"},
    {true, "normal_connect_dispatch", "default_open_pipe_count_on_task_start"},
    {true, "normal_connect_dispatch", "new_pipe_count_base_inc_delta_slow"},
    {true, "normal_connect_dispatch", "new_pipe_count_base_inc_delta_fast"},
    {true, "normal_connect_dispatch", "new_pipe_count_base_dec_delta_slow"},
    {true, "normal_connect_dispatch", "new_pipe_count_base_dec_delta_fast"},
    {true, "normal_connect_dispatch", "very_fast_down_speed"},
    {true, "normal_connect_dispatch", "accept_lowest_speed_lower_bound"},
    {true, "normal_connect_dispatch", "accept_lowest_speed_upper_bound"},
    {true, "normal_connect_dispatch", "normal_pipe_reopen_interval"},
    {true, "normal_connect_dispatch", "max_normal_pipe_reopen_interval"},
    {true, "normal_connect_dispatch", "not_support_range_pipe_reopen_interval"},
    {true, "normal_connect_dispatch", "max_fail_times_score"},
    {true, "normal_connect_dispatch", "net_stat_recovery_mode_reserve_pipe_num"},
    {true, "normal_connect_dispatch", "use_member_dispatch"},
    {true, "global_dispatcher", "min_reserve_tracker_peer"},
    {true, "global_dispatcher", "max_reserve_tracker_peer"},
    {true, "global_dispatcher", "hyper_speed_mode_pipe_limit"},
    {true, "autonomous_lan", "network_condition"},
    {true, "bandwidth_detector", "local_history_bandwidth"},
};

// A range of the script, cut short where its end would pass the last byte: such a range runs to the end.
range bounded(u64 pos, u64 length) { return {pos, std::min(length, length_to_end - pos)}; }

// The engine's half of the list calls; it keeps nothing.
struct resources_setter final : host::counted<IResourcesSetter> {
    HRESULT RANGEHERD_CALL SetResources(u32 /*count*/, IResource** /*items*/) override { return S_OK; }
};
struct pipes_setter final : host::counted<IDataPipesSetter> {
    HRESULT RANGEHERD_CALL SetDataPipes(u32 /*count*/, IDataPipe** /*items*/) override { return S_OK; }
};

} // namespace

const std::vector<hostile_host::verb>& hostile_host::verbs() {
    static const std::vector<verb> table{
        {"log", &hostile_host::log},
        {"set", &hostile_host::set},
        {"init", &hostile_host::init},
        {"uninit", &hostile_host::uninit},
        {"task", &hostile_host::add_task},
        {"pick", &hostile_host::pick},
        {"release", &hostile_host::release},
        {"block", &hostile_host::block},
        {"rank", &hostile_host::rank},
        {"mode", &hostile_host::mode},
        {"seed", &hostile_host::seed},
        {"order", &hostile_host::order},
        {"steer", &hostile_host::steer},
        {"learn", &hostile_host::learn},
        {"spoil", &hostile_host::spoil},
        {"priority", &hostile_host::prioritise},
        {"null", &hostile_host::null_answer},
        {"source", &hostile_host::source},
        {"sources", &hostile_host::sources},
        {"outer", &hostile_host::outer},
        {"rearrange", &hostile_host::rearrange},
        {"connect", &hostile_host::connect},
        {"recv", &hostile_host::receive},
        {"work", &hostile_host::work},
        {"traffic", &hostile_host::traffic},
        {"event", &hostile_host::pipe_event},
        {"traits", &hostile_host::pipe_traits},
        {"tick", &hostile_host::tick},
        {"queries", &hostile_host::queries},
        {"nulls", &hostile_host::nulls},
        {"second", &hostile_host::second},
    };
    return table;
}

// "log LEVEL": 0 off, 1 trace, 2 debug, 3 info, 4 warn, 5 error. Unconfigured, log4cplus is at debug.
void hostile_host::log(const command& step) {
    using namespace log4cplus;
    constexpr LogLevel levels[] = {OFF_LOG_LEVEL,  TRACE_LOG_LEVEL, DEBUG_LOG_LEVEL,
                                   INFO_LOG_LEVEL, WARN_LOG_LEVEL,  ERROR_LOG_LEVEL};
    Logger::getRoot().setLogLevel(levels[step.below(0, std::size(levels))]);
}

// "set KEY VALUE": before Init as the user's file has it, after as a change that the engine announces.
void hostile_host::set(const command& step) {
    const setting& which = settings[step.below(0, std::size(settings))];
    host::value_store& store = which.is_statistic ? _engine.statistics : _engine.settings;
    store.set(which.section, which.key, static_cast<i64>(step.at(1)));
}

void hostile_host::init(const command& /*step*/) { start(); }

// "uninit": also while bridges live. A module that refuses goes on as before.
void hostile_host::uninit(const command& /*step*/) {
    if (!_dispatcher) return;
    _dispatcher.reset();
    const HRESULT result = _plugin.object().Uninit();
    check("Uninit", result);
    if (SUCCEEDED(result)) return;
    com_ptr<IDownloadDispatcher> service;
    _engine.QueryService(IDownloadDispatcher::iid, service.put_void());
    if (!service) finding("Uninit refuses and withdraws its service");
    _dispatcher = query<IDownloadDispatcher2>(*service);
}

// "task TYPE SIZE": a size of 0 is unknown.
void hostile_host::add_task(const command& step) {
    if (_tasks.size() == max_tasks || !start()) return;
    host::task& made = _engine.add_task(0);
    made.type = step.below(0, 3);
    fuzz_task& one = _tasks.emplace_back(made);
    made.learn_size(is_cheap_or_refused(step.at(1), 0) ? step.at(1) : step.at(1) % (large_blocks * default_block_size));
    task_faces* faces = &one.faces;
    _current = _tasks.size() - 1;
    const HRESULT result = _dispatcher->CreateDispatcherBridge(faces, faces, faces, faces, one.bridge.put());
    check("CreateDispatcherBridge", result);
    if (FAILED(result) && (one.bridge || faces->references() != 0)) {
        finding("CreateDispatcherBridge fails and keeps something");
    }
}

void hostile_host::pick(const command& step) {
    if (!_tasks.empty()) _current = step.below(0, _tasks.size());
}

// Through a moved pointer: commands that run inside its calls may find the bridge gone.
void hostile_host::release(const command& /*step*/) {
    if (fuzz_task* task = current()) com_ptr<IDispatcherBridge>(std::move(task->bridge)).reset();
}

void hostile_host::block(const command& step) {
    fuzz_task* task = current();
    if (task == nullptr || !is_cheap_or_refused(task->faces.task.file_size, step.low(0))) return;
    task->block_size = step.low(0);
    check("SetBlockSize", task->bridge->SetBlockSize(step.low(0)));
}

void hostile_host::rank(const command& step) {
    if (fuzz_task* task = current()) check("set_link_rank", task->bridge->set_link_rank(static_cast<u8>(step.at(0))));
}

// "mode MODE PERMIT". A torrent plays only with its seed record.
void hostile_host::mode(const command& step) {
    fuzz_task* task = current();
    const u32 mode = step.below(0, 2);
    if (task == nullptr || (mode == PROGRESSIVE_DISPATCH && task->faces.task.type == BT_TASK && !task->has_seed_record))
        return;
    const HRESULT result = task->bridge->SetPermitOverlapDownload(mode, step.low(1));
    check("SetPermitOverlapDownload", result);
    if (result == S_OK && mode == PROGRESSIVE_DISPATCH) task->plays = true;
}

// "seed COUNT SIZE...": once per task. Files without a size of their own share the task's size.
void hostile_host::seed(const command& step) {
    fuzz_task* task = current();
    if (task == nullptr || task->has_seed_record) return;
    const u32 count = step.below(0, 65);
    std::vector<bt_file_entry> files(count);
    for (u32 i = 0; i < count; ++i) {
        files[i].size = i + 1 < step.numbers.size() ? step.at(i + 1) : task->faces.task.file_size / count;
    }
    const bt_seed_record record{.file_count = count, .files = files.data()};
    task->has_seed_record = true;
    const auto player = query<IVellControl2>(*task->bridge);
    check("SetBtSeedFileInfo", player->SetBtSeedFileInfo(&record, 0));
}

// "order INDEX...": for torrents only.
void hostile_host::order(const command& step) {
    fuzz_task* task = current();
    if (task == nullptr || task->faces.task.type != BT_TASK) return;
    std::vector<u32> indices;
    for (const u64 number : step.numbers) indices.push_back(static_cast<u32>(number));
    const auto player = query<IVellControl2>(*task->bridge);
    check("SetBtFilePriority", player->SetBtFilePriority(static_cast<u32>(indices.size()), indices.data()));
}

// "steer WHICH VALUE VALUE": the bridge's and the service's other setters, each with values of the script.
void hostile_host::steer(const command& step) {
    fuzz_task* task = current();
    if (task == nullptr) return;
    IDispatcherBridge& bridge = *task->bridge;
    const auto player = query<IVellControl2>(bridge);
    if (!player) finding("a bridge without IVellControl2");
    const u32 value = step.low(1);
    const std::vector<range> asked{bounded(step.at(1), step.at(2))};
    switch (step.below(0, 14)) {
    case 0: return check("SetIsPrevDownload", bridge.SetIsPrevDownload(value));
    case 1: return check("SetVindexResourceCount", bridge.SetVindexResourceCount(value));
    case 2: return check("SetOriginRetry", bridge.SetOriginRetry(value, step.low(2)));
    case 3: return check("SetOriginThreadNum", bridge.SetOriginThreadNum(value));
    case 4: return check("NeedFindMoreResource", bridge.NeedFindMoreResource());
    case 5: return check("DragTo", player->DragTo(step.at(1)));
    case 6: return check("SetControlValue", player->SetControlValue(value));
    case 7: return check("SaveVellStatistic", player->SaveVellStatistic());
    case 8: return check("SetMaxConnectionCount", _dispatcher->SetMaxConnectionCount(value));
    case 9: return check("SetSynConnectionLimit", _dispatcher->SetSynConnectionLimit(value));
    case 10: return check("SetMaxTcpConnectionCount", _dispatcher->SetMaxTcpConnectionCount(value));
    case 11: return check("SetMaxUdtConnectionCount", _dispatcher->SetMaxUdtConnectionCount(value));
    case 12: return check("DispatchRanges", bridge.DispatchRanges(host::as_array(asked)));
    default: return check("DispatchRanges", bridge.DispatchRanges({}));
    }
}

// "learn SIZE": the size as a server or the metadata gives it, also smaller than before.
void hostile_host::learn(const command& step) {
    fuzz_task* task = current();
    if (task == nullptr || !is_cheap_or_refused(step.at(0), task->block_size)) return;
    task->faces.task.learn_size(step.at(0));
    if (!task->plays) dispatch_whole_file(*task);
}

// "spoil POS LENGTH": a block that the task had fails its check, and is announced once.
void hostile_host::spoil(const command& step) {
    fuzz_task* task = current();
    if (task == nullptr || task->faces.task.file_size == 0) return;
    host::task& download = task->faces.task;
    const u64 pos = step.at(0) % download.file_size;
    const range block{pos, std::max<u64>(1, std::min(step.at(1), download.file_size - pos))};
    const bool is_taken = std::any_of(download.errors.begin(), download.errors.end(), [&](const range& error) {
        return error.pos <= block.end() && block.pos <= error.end();
    });
    if (is_taken || download.needed.overlaps(block)) return;
    download.spoil(block);
    const std::vector<range> announced{block};
    check("DispatchRanges", task->bridge->DispatchRanges(host::as_array(announced)));
}

void hostile_host::prioritise(const command& step) {
    fuzz_task* task = current();
    if (task == nullptr) return;
    const range wanted = bounded(step.at(0), step.at(1));
    task->faces.task.priority = wanted.empty() ? host::range_set{} : host::range_set{wanted};
}

// "null GETTER COUNT": the getter's next answer is a null array with that count.
void hostile_host::null_answer(const command& step) {
    if (fuzz_task* task = current()) {
        task->faces.answer_null_once(static_cast<task_faces::getter>(step.below(0, task_faces::getter_count)),
                                     std::max<u32>(step.low(1), 1));
    }
}

// "source KIND FLAGS MAX_PIPES". FLAGS: 1 passive, 2 origin, 4 UDT, 8 no range support, 16 forced, 32 behind the
// same NAT, 64 refuses pipes, 128 without IResourcePriority.
host::resource& hostile_host::add_source(fuzz_task& task, const command& step) {
    host::resource& made = task.faces.task.add_resource(static_cast<i32>(step.low(0)));
    const u64 flags = step.at(1);
    made.passive = (flags & 1) != 0;
    made.origin = (flags & 2) != 0;
    made.new_pipes.udt = (flags & 4) != 0;
    if ((flags & 8) != 0) made.drop_range_support();
    made.forced = (flags & 16) != 0;
    made.same_nat = (flags & 32) != 0;
    made.refuses_pipes = (flags & 64) != 0;
    made.has_priority = (flags & 128) == 0;
    if (step.numbers.size() > 2) made.max_pipes = step.low(2);
    made.new_pipes.hyper_speed = false;
    hook(made);
    return made;
}

void hostile_host::source(const command& step) {
    fuzz_task* task = current();
    if (task == nullptr || sources_of(*task).size() >= max_sources) return;
    host::resource& made = add_source(*task, step);
    IDispatcherBridge* bridge = task->bridge.get();
    check("InsertResource", bridge->InsertResource(&made));
    if (made.passive && task->bridge && has_room()) {
        check("InsertPassivePipe", bridge->InsertPassivePipe(&made.accept_pipe()));
    }
}

// "sources COUNT KIND FLAGS": several at once.
void hostile_host::sources(const command& step) {
    fuzz_task* task = current();
    if (task == nullptr || sources_of(*task).size() + 8 > max_sources) return;
    std::vector<IResource*> made;
    const command each{step.word, {step.at(1), step.at(2) & ~u64{1}}}; // a passive source wants its pipe too
    for (u32 i = step.below(0, 9); i > 0; --i) made.push_back(&add_source(*task, each));
    check("InsertResources", task->bridge->InsertResources(static_cast<u32>(made.size()), made.data()));
}

// "outer SOURCE": a pipe that the engine made on one of the task's sources.
void hostile_host::outer(const command& step) {
    fuzz_task* task = current();
    host::resource* source = task != nullptr ? source_at(*task, step.at(0)) : nullptr;
    if (source != nullptr && has_room())
        check("InsertOutterPipe", task->bridge->InsertOutterPipe(&source->make_pipe()));
}

// "rearrange WHICH SOURCE PIPE": removes, abandons or adopts.
void hostile_host::rearrange(const command& step) {
    fuzz_task* task = current();
    host::resource* source = task != nullptr ? source_at(*task, step.at(1)) : nullptr;
    if (source == nullptr) return;
    IDispatcherBridge& bridge = *task->bridge;
    host::pipe* pipe = pipe_at(step.at(2));
    switch (step.below(0, 7)) {
    case 0: return check("RemoveResource", bridge.RemoveResource(source));
    case 1: return check("AbandonResource", bridge.AbandonResource(source));
    case 2: return check("RemoveResourceExcept", bridge.RemoveResourceExcept(source));
    case 3: return check("AbandonResourceExcept", bridge.AbandonResourceExcept(source));
    case 4: return has_room() ? check("InsertPassivePipe", bridge.InsertPassivePipe(&source->accept_pipe())) : void();
    case 5: return pipe != nullptr ? check("RemoveOutterPipe", bridge.RemoveOutterPipe(pipe)) : void();
    default: return pipe != nullptr ? check("TakePipe", bridge.TakePipe(pipe)) : void();
    }
}

// "connect PIPE": the four connect events of a pipe that was opened or reconnects.
void hostile_host::connect(const command& step) {
    host::pipe* pipe = pipe_at(step.at(0));
    if (pipe != nullptr && pipe->state == host::pipe::phase::connecting) pipe->connect();
}

// "recv PIPE POS LENGTH": any bytes, with the needed ranges shrunk first.
void hostile_host::receive(const command& step) {
    host::pipe* pipe = pipe_at(step.at(0));
    if (pipe != nullptr && pipe->is_open()) pipe->receive(bounded(step.at(1), step.at(2)));
}

// "work PIPE LENGTH": the next bytes of the pipe's work, at most LENGTH of them.
void hostile_host::work(const command& step) {
    host::pipe* pipe = pipe_at(step.at(0));
    if (pipe == nullptr || !pipe->is_open()) return;
    if (const auto next = pipe->next_work()) pipe->receive({next->pos, std::clamp<u64>(step.at(1), 1, next->length)});
}

// "traffic WHICH PIPE POS LENGTH": bytes thrown away, or sent.
void hostile_host::traffic(const command& step) {
    host::pipe* pipe = pipe_at(step.at(1));
    if (pipe == nullptr || !pipe->is_open()) return;
    const range bytes = bounded(step.at(2), step.at(3));
    if (step.below(0, 2) == 0) return pipe->discard(bytes);
    pipe->raise(&IDataPipeEvents::OnSendData, bytes.pos, bytes.length);
}

// "event WHICH PIPE VALUE": asks for work, fails, reconnects or moves its expected position.
void hostile_host::pipe_event(const command& step) {
    host::pipe* pipe = pipe_at(step.at(1));
    if (pipe == nullptr || !pipe->is_open()) return;
    switch (step.below(0, 4)) {
    case 0: return pipe->ask_for_ranges();
    case 1: return pipe->fail(step.low(2));
    case 2:
        if (pipe->state != host::pipe::phase::connected) return;
        pipe->state = host::pipe::phase::connecting;
        return pipe->raise(&IDataPipeEvents::notify_reconnect);
    default: pipe->expected_pos = step.at(2);
    }
}

// "traits WHICH PIPE VALUE": what the pipe answers from now on.
void hostile_host::pipe_traits(const command& step) {
    host::pipe* pipe = pipe_at(step.at(1));
    if (pipe == nullptr) return;
    switch (step.below(0, 4)) {
    case 0: pipe->base_length = step.low(2); break;
    case 1: pipe->min_expected_length = std::max<u32>(step.low(2), 1); break;
    case 2: pipe->download_speed = step.low(2); break;
    default: pipe->choked_by_peer = !pipe->choked_by_peer;
    }
}

void hostile_host::tick(const command& step) { _engine.advance(step.at(0) % longest_wait_ms); }

// "queries": every count and list, which must agree with what the engine knows.
void hostile_host::queries(const command& /*step*/) {
    fuzz_task* task = current();
    if (task == nullptr) return;
    IDispatcherBridge& bridge = *task->bridge;
    u32 value = 1;
    const HRESULT speed = bridge.GetSpeed(&value);
    check("GetSpeed", speed);
    if (speed == E_FAIL && value != 0) finding("GetSpeed fails and gives a speed");
    check("GetResourceCount", bridge.GetResourceCount(&value));
    check("GetPipeCount", bridge.GetPipeCount(&value));
    resources_setter listed_sources;
    pipes_setter listed_pipes;
    check("GetResources", bridge.GetResources(&listed_sources));
    check("GetPipes", bridge.GetPipes(&listed_pipes));
    if (host::resource* source = source_at(*task, 0)) {
        check("GetResourcePipeCount", bridge.GetResourcePipeCount(source, &value));
    }
    check("GetTotalSpeed", _dispatcher->GetTotalSpeed(&value));
    check("DumpStatus", _plugin.object().DumpStatus());
    if (listed_sources.references() != 0 || listed_pipes.references() != 0) finding("a setter is kept");
}

// "nulls WHICH COUNT": a null where the module should write or read, which it must answer with an error.
void hostile_host::nulls(const command& step) {
    fuzz_task* task = current();
    if (task == nullptr) return;
    IDispatcherBridge& bridge = *task->bridge;
    const u32 count = std::max<u32>(step.low(1), 1);
    const auto refuses = [this](const char* call, HRESULT result) {
        check(call, result);
        if (SUCCEEDED(result)) finding(std::string(call) + " takes a null pointer");
    };
    switch (step.below(0, 8)) {
    case 0: return refuses("GetSpeed", bridge.GetSpeed(nullptr));
    case 1: return refuses("GetResourceCount", bridge.GetResourceCount(nullptr));
    case 2: return refuses("GetPipeCount", bridge.GetPipeCount(nullptr));
    case 3: return refuses("GetResourcePipeCount", bridge.GetResourcePipeCount(source_at(*task, 0), nullptr));
    case 4: return refuses("GetTotalSpeed", _dispatcher->GetTotalSpeed(nullptr));
    case 5: return refuses("InsertResources", bridge.InsertResources(count, nullptr));
    case 6: return refuses("DispatchRanges", bridge.DispatchRanges({count, nullptr}));
    default:
        if (task->faces.task.type != BT_TASK) return;
        refuses("SetBtFilePriority", query<IVellControl2>(bridge)->SetBtFilePriority(count, nullptr));
    }
}

} // namespace rangeherd::fuzz
