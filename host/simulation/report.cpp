/*
 * Turns the outcome of a run into JSON and judges whether it succeeded. `to_json` builds an object
 * for each task through `json_of` and adds the violations and the module's time. The ordered JSON
 * type keeps the keys in the order written here.
 */
#include "host/simulation/report.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace rangeherd::host {
namespace {

using json = nlohmann::ordered_json;

json json_of(const task_report& task) {
    json object = {
        {"complete", task.complete},
        {"seconds", task.seconds},
        {"wasted_bytes", task.wasted_bytes},
        {"corrupt_blocks", task.corrupt_blocks},
        {"opens", task.opens},
        {"peak_pipes", task.peak_pipes},
        {"drag_waits", json::array()},
    };
    // An unset wait becomes null rather than being left out, so that the others keep their index.
    for (const auto& wait : task.drag_waits) object["drag_waits"].push_back(wait ? json(*wait) : json());
    // Pairs of position and length. The key is absent when nothing is missing.
    for (const range& bytes : task.missing) object["missing"].push_back({bytes.pos, bytes.length});
    return object;
}

} // namespace

source_report& source_report::operator+=(const source_report& other) {
    kept_bytes += other.kept_bytes;
    wasted_bytes += other.wasted_bytes;
    opens += other.opens;
    failures += other.failures;
    abandoned += other.abandoned;
    return *this;
}

bool report::is_success() const {
    // Without tasks the second test holds, so the violations alone decide.
    return violations.empty() &&
           std::all_of(tasks.begin(), tasks.end(), [](const task_report& task) { return task.complete; });
}

std::string to_json(const report& outcome) {
    json tasks = json::array();
    for (const task_report& task : outcome.tasks) tasks.push_back(json_of(task));
    const json object = {
        {"tasks", tasks},
        {"violations", outcome.violations},
        {"module_cpu_ms", std::round(outcome.module_cpu_ms * 10) / 10},
    };
    // The module's messages need not be UTF-8.
    return object.dump(2, ' ', false, json::error_handler_t::replace);
}

} // namespace rangeherd::host
