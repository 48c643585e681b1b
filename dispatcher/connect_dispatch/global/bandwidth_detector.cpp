/*
 * Keeps one estimate of the local bandwidth, which only rises while the process uses it. The first
 * use creates the instance and loads the stored value, updates raise it in memory, and it reaches
 * the statistics store when it is saved, at the latest on release. A use after the release creates
 * a new instance from the store.
 */
#include "dispatcher/connect_dispatch/global/bandwidth_detector.h"

#include "dispatcher/core/base/log.h"
#include "dispatcher/core/base/values.h"
#include "dispatcher/core/services/dispatch_config.h"
#include "dispatcher/core/services/setting.h"

#include <optional>

namespace rangeherd {
namespace {

constexpr const char* section = "bandwidth_detector";
constexpr const char* key = "local_history_bandwidth";

std::optional<bandwidth_detector> instance;

} // namespace

bandwidth_detector& bandwidth_detector::get_instance() { return instance ? *instance : instance.emplace(); }

void release_bandwidth_detector() {
    if (instance) instance->save();
    instance.reset();
}

// Not std::clamp: the bounds are settings, and may be crossed.
void bandwidth_detector::load() {
    const dispatch_config& config = dispatch_config::get_instance();
    const u32 stored = stat_data::get_int(section, key, config._default_bandwidth);
    // When the bounds are crossed the maximum wins: a stored 150 with a minimum of 200 and a
    // maximum of 100 becomes 100.
    _history_bandwidth = std::min(std::max(stored, config._min_bandwidth), config._max_bandwidth);
}

void bandwidth_detector::save() const { stat_data::set_int(section, key, static_cast<i32>(_history_bandwidth)); }

void bandwidth_detector::update(u32 speed) {
    if (!is_known(speed) || speed <= _history_bandwidth) return;
    _history_bandwidth = speed;
    LOG_DEBUG(logs::bandwidth_detector, " update local bandwidth to :[", _history_bandwidth, "] down_speed: [", speed,
              "]");
}

} // namespace rangeherd
