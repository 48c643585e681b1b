#include "dispatcher/plugin/DispatcherMain.h"

#include "dispatcher/connect_dispatch/global/bandwidth_detector.h"
#include "dispatcher/connect_dispatch/global/global_dispatcher.h"
#include "dispatcher/connect_dispatch/global/global_down_speed_limit.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/com/out_of_memory.h"
#include "dispatcher/core/com/setters.h"
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/services/host_root.h"
#include "dispatcher/core/services/setting.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/core/task/host_manager.h"
#include "dispatcher/core/task/task_ranges.h"
#include "dispatcher/core/utility/block_size.h"
#include "dispatcher/plugin/dispatcher_bridge_imp.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::CDispatcherMain;

// The settings of the section "env" that take effect while the module runs.
constexpr std::pair<std::string_view, void (global_dispatcher::*)(u32)> live_settings[] = {
    {"user_global_connection_limit", &global_dispatcher::set_max_connection_count},
    {"user_syn_connection_limit", &global_dispatcher::set_syn_connection_limit},
    {"user_global_tcp_connection_limit", &global_dispatcher::set_max_tcp_connection_count},
    {"user_global_udt_connection_limit", &global_dispatcher::set_max_udt_connection_count},
    {"user_download_speed_limit", &global_dispatcher::set_download_speed_limit},
    {"enable_connection_optimization", &global_dispatcher::set_enable_connection_optimizaion_flag},
};

void create_singletons() {
    dispatch_config::get_instance();
    global_dispatcher::get_instance();
    bandwidth_detector::get_instance();
    host_manager_instance();
}

void release_singletons() {
    host_manager_release();
    release_bandwidth_detector();
    global_dispatcher::release_instance();
    dispatch_config::release();
}

// A torrent or eMule task goes to the P2P strategy in normal mode, so a size past its block bound is refused before
// the bridge is made.
bool exceeds_p2p_bound(ITaskInfoForDispatcher* info, IUncompleteRangesGetter& needed) {
    u32 type = ORDINARY_TASK;
    if (info == nullptr || FAILED(info->GetTaskType(&type)) || (type != BT_TASK && type != EMULE_TASK)) return false;
    range_queue ranges;
    return !fits_p2p_block_bound(read_uncomplete_ranges(needed, ranges), 1);
}

// After the singletons, which stop timers and save figures through them.
void release_host_services() {
    global_down_speed_limit::release_instance();
    timer_service_holder::release_instance();
    stat_data::release_instance();
    setting::release_instance();
}

} // namespace

HRESULT CDispatcherMain::GetPluginObject(void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return S_OK;
}

HRESULT CDispatcherMain::Init(IUnknown* host) try {
    LOG_INFO(log, addressed{this}, "Init");
    if (_is_running) return S_OK;
    if (host == nullptr) return E_FAIL;

    _host_ptr = com_ptr(static_cast<IQuarrowHost*>(host));
    _host_ptr->AdviseEvents(this);
    local_services services;
    if (!hold_host_services(services)) {
        LOG_ERROR(log, addressed{this}, "Init failed: a host service is missing");
        unsubscribe();
        _host_ptr.reset();
        return E_FAIL;
    }
    set_host(_host_ptr.get());
    _is_running = true;
    _host_ptr->RegisterService(IDownloadDispatcher::iid, static_cast<IDownloadDispatcher*>(this));
    LOG_INFO(log, addressed{this}, "Init OK");

    total_download_bytes = 0;
    create_singletons();
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

bool CDispatcherMain::hold_host_services(local_services& services) {
    _timer_service_ptr = query_service<IAsynTimerService>(*_host_ptr);
    services.statistics = query_service<IStatDat>(*_host_ptr);
    services.settings = query_service<ISettingService>(*_host_ptr);
    if (services.settings) services.settings->Advise(this);
    services.speed_limit = query_service<ISpeedLimitService>(*_host_ptr);
    if (!_timer_service_ptr || !services.statistics || !services.settings || !services.speed_limit) return false;

    stat_data::create_instance(services.statistics.get());
    setting::create_instance(services.settings.get());
    timer_service_holder::create_instance(_timer_service_ptr.get());
    global_down_speed_limit::create_instance(services.speed_limit.get());
    return true;
}

HRESULT CDispatcherMain::Uninit() try {
    LOG_INFO(log, addressed{this}, "Uninit");
    if (!_is_running) return S_OK;
    // A bridge's last Release and its timer still need the process-wide objects, which Uninit ends.
    if (dispatcher_bridge_count > 0) {
        LOG_ERROR(log, addressed{this}, "Uninit refused: ", dispatcher_bridge_count, " bridges are alive");
        return E_ILLEGAL_METHOD_CALL;
    }
    _is_running = false;
    release_singletons();
    _host_ptr->UnregisterService(IDownloadDispatcher::iid);
    release_host_services();
    const com_ptr<ISettingService> settings = unsubscribe(); // given back after the last line
    LOG_INFO(log, addressed{this}, "Uninit OK");
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

com_ptr<ISettingService> CDispatcherMain::unsubscribe() {
    auto settings = query_service<ISettingService>(*_host_ptr);
    if (settings) settings->Unadvise(this);
    _host_ptr->UnadviseEvents(this);
    _timer_service_ptr.reset();
    return settings;
}

HRESULT CDispatcherMain::DumpStatus() try {
    LOG_DEBUG(log, addressed{this}, "current dispatcher_brigdge num: ", dispatcher_bridge_count);
    return S_FALSE;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CDispatcherMain::OnRegister(u32, u32) try {
    LOG_INFO(log, addressed{this}, "register.");
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CDispatcherMain::OnUnregister(u32, u32) try {
    LOG_INFO(log, addressed{this}, "unregister.");
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CDispatcherMain::OnAfterStartAsynFrameThread() try {
    LOG_INFO(log, addressed{this}, "OnAfterStartAsynFrameThread");
    LOG_INFO(log, addressed{this}, "OnAfterStartAsynFrameThread Ok");
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CDispatcherMain::OnBeforeStopAsynFrameThread() try {
    LOG_INFO(log, addressed{this}, "OnBeforeStopAsynFrameThread");
    LOG_INFO(log, addressed{this}, "OnBeforeStopAsynFrameThread Ok");
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CDispatcherMain::CreateDispatcherBridge(IErrorRangesGetter* errors, IPriorityRangesGetter* priorities,
                                                IUncompleteRangesGetter* needed, ITaskInfoForDispatcher* info,
                                                IDispatcherBridge** out) try {
    LOG_TRACE(log, addressed{this}, "CreateDispatcherBridge() start.");
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!_is_running) return E_FAIL;
    if (errors == nullptr || priorities == nullptr || needed == nullptr) return E_INVALIDARG;
    if (exceeds_p2p_bound(info, *needed)) {
        LOG_WARN(log, addressed{this}, "CreateDispatcherBridge refused: the file has more than ", max_p2p_block_count,
                 " blocks of ", p2p_unit_without_blocks, " bytes");
        return E_FILE_TOO_LARGE;
    }
    *out = make_com<dispatcher_bridge_imp>(errors, priorities, needed, info).detach();
    LOG_TRACE(log, addressed{this}, "CreateDispatcherBridge() end.");
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CDispatcherMain::GetTotalSpeed(u32* out) try {
    if (out == nullptr) return E_POINTER;
    *out = _is_running ? global_dispatcher::get_instance().get_total_down_speed() : 0;
    return _is_running ? S_OK : E_FAIL;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CDispatcherMain::SetMaxConnectionCount(u32 count) {
    return set_global(&global_dispatcher::set_max_connection_count, count);
}

HRESULT CDispatcherMain::SetSynConnectionLimit(u32 count) {
    return set_global(&global_dispatcher::set_syn_connection_limit, count);
}

HRESULT CDispatcherMain::SetMaxTcpConnectionCount(u32 count) {
    return set_global(&global_dispatcher::set_max_tcp_connection_count, count);
}

HRESULT CDispatcherMain::SetMaxUdtConnectionCount(u32 count) {
    return set_global(&global_dispatcher::set_max_udt_connection_count, count);
}

HRESULT CDispatcherMain::OnInt64Changed(string_ref section, string_ref key, i64 /*old_value*/, i64 new_value) try {
    if (!is_sound_text(section) || !is_sound_text(key)) return E_INVALIDARG;
    if (section.view() != "env") return S_OK;
    for (const auto& [name, setter] : live_settings) {
        if (key.view() == name) set_global(setter, static_cast<u32>(new_value));
    }
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CDispatcherMain::set_global(void (global_dispatcher::*setter)(u32), u32 value) const try {
    if (!_is_running) return E_FAIL;
    (global_dispatcher::get_instance().*setter)(value);
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CDispatcherMain::GetName(IStringSetter* out) try {
    if (out == nullptr) return E_POINTER;
    deliver("dispatch_stat", *out);
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CDispatcherMain::GetStatData(void** out) try {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!_is_running) return E_FAIL;
    qm_data data;
    data.set_int64("total_download_bytes", static_cast<i64>(total_download_bytes));
    return data.get() != nullptr ? data.get()->QueryInterface(IHostData::iid, out) : E_FAIL;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

} // namespace rangeherd
