#include "dispatcher/range_dispatch/common/error_block_dispatch_info.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/com/setters.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/range_dispatch/common/time_costs.h"

namespace rangeherd {
namespace {

template <class Test>
u32 count_pipes(const std::vector<dispatch_res_info>& uses, Test test) {
    return static_cast<u32>(std::count_if(uses.begin(), uses.end(), [&](const dispatch_res_info& use) {
        return use.pipe != nullptr && test(*use.pipe);
    }));
}

// Of equal costs the later use is chosen.
error_block_dispatch_info::replaced_use slowest_use(error_block_dispatch_info& info, bool keep_alive) {
    error_block_dispatch_info::replaced_use slowest;
    for (dispatch_res_info& use : info.uses) {
        if (use.pipe == nullptr || use.pipe->is_keep_alive() != keep_alive) continue;
        const range_queue rest = info.rest_for(use);
        const u32 cost = keep_alive ? len_time_cost(rest.all_range_length(), *use.pipe)
                                    : range_time_cost(rest.envelope(), *use.pipe);
        if (cost >= slowest.cost) slowest = {&use, cost};
    }
    return slowest;
}

std::vector<dispatch_res_info> read_uses(IErrorRangesGetter& host, const range& as_listed) {
    std::vector<correct_process_info> reports;
    host.GetCorrectProcessInfo(as_listed, create_correct_info_setter(&reports).get());

    std::vector<dispatch_res_info> uses;
    for (correct_process_info& report : reports) {
        report.ranges.normalize();
        uses.push_back({std::move(report.res_id), nullptr, std::move(report.ranges)});
    }
    return uses;
}

} // namespace

bool error_block_dispatch_info::is_completed_by_res() const {
    return std::any_of(uses.begin(), uses.end(),
                       [this](const dispatch_res_info& use) { return use.complete_ranges.is_include(block); });
}

u32 error_block_dispatch_info::server_pipe_count() const {
    return count_pipes(uses, [](const data_pipe_wrapper& pipe) { return pipe.get_res_wrapper()->is_server(); });
}

u32 error_block_dispatch_info::peer_pipe_count() const {
    return count_pipes(uses, [](const data_pipe_wrapper& pipe) { return pipe.get_res_wrapper()->is_peer(); });
}

bool error_block_dispatch_info::has_same_res_pipe(const data_pipe_wrapper* pipe) const {
    const std::string& res_id = pipe->get_res_id();
    return std::any_of(uses.begin(), uses.end(),
                       [&](const dispatch_res_info& use) { return use.pipe != nullptr && use.res_id == res_id; });
}

bool error_block_dispatch_info::is_orphaned(const pipe_list& all_pipes) const {
    const auto can_go_on = [&](const dispatch_res_info& use) {
        return use.pipe != nullptr ||
               std::any_of(all_pipes.begin(), all_pipes.end(), [&](const data_pipe_wrapper* pipe) {
                   return pipe->takes_ranges() && pipe->get_res_id() == use.res_id &&
                          pipe->can_download_ranges().is_include(block);
               });
    };
    return !is_completed_by_res() && std::none_of(uses.begin(), uses.end(), can_go_on);
}

dispatch_res_info* error_block_dispatch_info::find_use(const data_pipe_wrapper* pipe) {
    const std::string& res_id = pipe->get_res_id();
    const auto found =
        std::find_if(uses.begin(), uses.end(), [&](const dispatch_res_info& use) { return use.res_id == res_id; });
    return found != uses.end() ? &*found : nullptr;
}

dispatch_res_info& error_block_dispatch_info::set_use_pipe(data_pipe_wrapper* pipe) {
    dispatch_res_info* use = find_use(pipe);
    if (use == nullptr) use = &uses.emplace_back(dispatch_res_info{pipe->get_res_id()});
    use->pipe = pipe;
    return *use;
}

error_block_dispatch_info::replaced_use error_block_dispatch_info::select_replaced_use() {
    return slowest_use(*this, false);
}

error_block_dispatch_info::replaced_use error_block_dispatch_info::select_replaced_keep_alive_use() {
    return slowest_use(*this, true);
}

range_queue error_block_dispatch_info::rest_for(const dispatch_res_info& use) const {
    range_queue rest(block);
    rest.subtract(use.complete_ranges);
    if (rest.size() > 1 && !use.pipe->is_keep_alive()) rest = rest.envelope();
    return rest;
}

u32 error_block_dispatch_info::ask_can_correct(IErrorRangesGetter& host, const data_pipe_wrapper& pipe) const {
    u32 answer = 0;
    if (!pipe.has_left()) host.CanCorrectRange(as_listed.pos, as_listed.length, pipe.get_inner_pipe(), &answer);
    return answer;
}

std::string error_block_dispatch_info::bounds_text() const { return concat("[", block.pos, " ,", block.end(), ")"); }

std::vector<error_block_dispatch_info> collect_error_dispatch_infos(const std::vector<error_range>& errors,
                                                                    IErrorRangesGetter* host, download_map& map) {
    std::vector<error_block_dispatch_info> infos;
    for (const error_range& error : errors) {
        error_block_dispatch_info info{error, read_uses(*host, error.as_listed)};
        const item_span items = map.items_over(error.block);
        SKARNEL_ASSERT_AS(items.first.pos() == error.block.pos, "cur_map_it->first == error_it->pos()");
        for (const map_item item : items)
            for (data_pipe_wrapper* pipe : item->pipes) info.set_use_pipe(pipe);
        infos.push_back(std::move(info));
    }
    return infos;
}

void log_error_dispatch_infos(const strategy_log& log, const std::vector<error_block_dispatch_info>& infos) {
    if (!log.to.is_enabled(log_level::debug)) return;
    for (const error_block_dispatch_info& info : infos) {
        LOG_DEBUG(log.to, log.prefix, "error range: ", info.block.to_string(), " dispatch infos: ");
        for (const dispatch_res_info& use : info.uses)
            LOG_DEBUG(log.to, log.prefix, "use pipe ptr: ", use.pipe, " use res: ", use.res_id,
                      " complete ranges: ", use.complete_ranges.to_short_string());
    }
}

} // namespace rangeherd
