// A pipe as text and as a statistics record.
#include "dispatcher/core/base/text.h"
#include "dispatcher/core/stat/stat_dispatch.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {
namespace {

constexpr const char* state_names[] = {"CONNECT_WAITING", "TL_CONNECTING", "AL_CONNECTING", "CONNECTED", "IDLE"};
constexpr const char* short_state_names[] = {"Wait", "TL", "AL", "WELL", "IDLE", "RESV"};

// 0 when the pipe does not tell.
u32 peer_address_of(IDataPipe& pipe) {
    com_ptr<IHostData> data;
    if (const auto statistics = query<IStatObject>(pipe)) statistics->GetStatData(data.put_void());
    i64 ip = 0;
    return data && SUCCEEDED(data->GetInt64("ip", &ip)) ? static_cast<u32>(ip) : 0;
}

} // namespace

std::string data_pipe_wrapper::connect_state_name() const {
    return concat(_connect_state, " ", _connect_state <= IDLE ? state_names[_connect_state] : "ERROR_STATE");
}

std::string data_pipe_wrapper::pipe_brief() const { return concat("[", this, ":", get_res_id(), "]"); }

std::string data_pipe_wrapper::dump_pipe() const {
    // The speed is brought up to date on a copy, so that the log level changes no decision.
    speed_window window = _speed_window;
    if (_is_measuring && !_uncomplete_ranges.empty()) window.roll_forward();

    const u32 lifetime = elapsed_since(_create_tick);
    // clang-format off
    return concat(
        "[", this, "] ", _res_wrapper_ptr->is_peer() ? "(P)" : "(S)",
        left_justified(short_state_names[_connect_state], 8), is_tcp() ? " TCP " : " UDP ",
        ",speed:", left_justified(static_cast<i32>(window.get_speed()), 6),
        ",avg:", left_justified(get_avg_speed(), 8),
        ",valid bytes:", left_justified(_download_bytes, 8),
        ",discard bytes:", left_justified(_discard_bytes, 8),
        ",background:", _is_background,
        ",recv interval:", _recv_data_times != 0 ? lifetime / _recv_data_times : unknown_time,
        ",last recv:", left_justified(elapsed_since(_last_active_tick) / ms_per_second, 8),
        ",lifetime:", left_justified(lifetime / ms_per_second, 8),
        describe(),
        ",(tl,al,data)=(", left_justified(_tl_fail_times, 3), ",", left_justified(_al_fail_times, 3),
        ",", left_justified(_data_fail_times, 3),
        "), score:", _score,
        "\t ranges:", _uncomplete_ranges.to_string(),
        "\t res:", get_res_id(),
        "\t own:", _can_download_ranges.to_string());
    // clang-format on
}

void data_pipe_wrapper::fill_pipe_stat(stat_pipe& record) const {
    record.set({.connect_cost = _connect_cost,
                .connect_count = _connect_count,
                .connect_fail_count = _connect_fail_count,
                .create_time = _create_tick,
                .download_bytes = _download_bytes,
                .idle_count = _idle_count,
                .time_before_transfer = _time_before_transfer,
                .transfer_time = _transfer_time,
                .ip = peer_address_of(*_inner_ptr)});
}

} // namespace rangeherd
