/*
 * Fills one global_settings value from the host's settings, a section at a time. Tables tie a key,
 * its default and its range to the member that receives it, and load() hands each table to
 * load_settings together with the section its keys live in. Three counts skip the tables and are
 * read one by one. The last step settles a relation between two members that no range of a single
 * key can express, so it has to follow both reads.
 */
#include "dispatcher/connect_dispatch/global/global_settings.h"

#include "dispatcher/core/services/setting.h"

namespace rangeherd {
namespace {

constexpr const char* env_section = "env";
constexpr const char* own_section = "global_dispatcher";

using row = setting_row<global_settings>;

// A budget of 0 pipes would abandon every source.
constexpr value_range connection_limit{1, no_limit};

constexpr row connection_limit_rows[] = {
    {"user_global_connection_limit", no_limit, any_value, &global_settings::_max_connection_count},
    {"user_global_tcp_connection_limit", no_limit, connection_limit, &global_settings::_max_tcp_connection_count},
    {"user_global_udt_connection_limit", no_limit, connection_limit, &global_settings::max_udt_connection_count},
    {"user_syn_connection_limit", no_limit, any_value, &global_settings::user_syn_connection_limit},
};

// A global_settings made without load() holds 0 in these members, even a dispatch interval of 0,
// which the range of 100 to 60000 here excludes.
constexpr row tuning_rows[] = {
    {"syn_num_for_others", 2, any_value, &global_settings::syn_num_for_others},
    {"connect_dispatch_interval", 2000, {100, 60000}, &global_settings::_connect_dispatch_interval},
    {"max_open_count_each_task", 10, {1, no_limit}, &global_settings::_max_open_count_each_task},
    {"reserve_tracker_peer_interval", 5, {0, 3600}, &global_settings::_reserve_tracker_peer_interval},
};

constexpr row speed_rows[] = {
    {"user_download_speed_limit", no_limit, download_speed_limit_range, &global_settings::_user_speed_limit},
    {"enable_connection_optimization", 0, {0, 1}, &global_settings::_enable_connection_optimizaion_flag},
};

} // namespace

global_settings global_settings::load() {
    global_settings loaded;
    load_settings(env_section, connection_limit_rows, loaded);
    load_settings(own_section, tuning_rows, loaded);
    // A host that stores 5 for the maximum and 30 for the minimum passes both clamps. The step
    // before the return then lifts the maximum to 30 and leaves the minimum alone.
    loaded._max_reserve_tracker_peer = stat_data::get_int_clamped(own_section, "max_reserve_tracker_peer", 20, 5, 50);
    loaded._min_reserve_tracker_peer = stat_data::get_int_clamped(own_section, "min_reserve_tracker_peer", 10, 2, 30);
    loaded._hyper_speed_mode_pipe_limit =
        stat_data::get_int_clamped(own_section, "hyper_speed_mode_pipe_limit", 50, 0, 200);
    load_settings(env_section, speed_rows, loaded);

    // The bounds of the two overlap, so they can be stored crossed.
    loaded._max_reserve_tracker_peer = std::max(loaded._max_reserve_tracker_peer, loaded._min_reserve_tracker_peer);
    return loaded;
}

} // namespace rangeherd
