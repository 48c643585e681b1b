#include "dispatcher/progressive/small_file/block_plan.h"

namespace rangeherd::small_file {
namespace {

std::string listed(const std::set<u64>& positions) {
    std::string text;
    for (const u64 pos : positions) text += concat(pos, ", ");
    return text;
}

std::string briefs(const pipe_list& pipes) {
    std::string text;
    for (const data_pipe_wrapper* pipe : pipes) text += pipe->pipe_brief();
    return text;
}

std::string short_address(const data_pipe_wrapper* pipe) {
    return u32_to_hex(static_cast<u32>(reinterpret_cast<std::uintptr_t>(pipe)));
}

} // namespace

void block_plan::print_cut_pos_set(const position_set& cut_pos_set) const {
    LOG_TRACE(log, _owner, "print_cut_pos_set() begin...");
    LOG_DEBUG(log, _owner, "cut_pos_set: [", listed(cut_pos_set), "] file size:", _task.file_size());
    LOG_TRACE(log, _owner, "print_cut_pos_set() end.");
}

void block_plan::print_download_map() const {
    if (!log.is_enabled(log_level::debug)) return;
    LOG_TRACE(log, _owner, "print_download_map() begin...");
    for (const auto& [block, info] : download_map)
        LOG_DEBUG(log, _owner, "range: ", block.to_string(), ", is_complete:", info.is_complete, briefs(info.pipes));
    LOG_TRACE(log, _owner, "print_download_map() end.");
}

void block_plan::print_dispatch_ressult() const {
    if (!log.is_enabled(log_level::debug)) return;
    LOG_TRACE(log, _owner, "print_dispatch_ressult() begin...");
    for (const auto& [pipe, ranges] : result)
        LOG_DEBUG(log, _owner, "pipe_ptr: [", short_address(pipe), "], range: ", ranges.to_short_string());
    LOG_TRACE(log, _owner, "print_dispatch_ressult() end.");
}

} // namespace rangeherd::small_file
