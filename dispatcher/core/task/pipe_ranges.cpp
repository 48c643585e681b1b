// Reading a pipe's range sets from the host, and handing it new work.
#include "dispatcher/core/com/setters.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/core/task/pipe_log.h"
#include "dispatcher/core/task/task_ranges.h"

namespace rangeherd {
namespace {

// Tells a P2P pipe that touching ranges of its next assignment are apart on purpose.
constexpr u32 cut_at_priority_flag = 2;

u64 last_holdings_version = 0;

// `ranges` split at every border of a priority range; empty when that would split nothing off.
std::vector<range> cut_at_borders(const range_queue& ranges, const range_queue& priority) {
    if (!ranges.is_overlap(priority) || priority.is_include(ranges)) return {};
    range_queue outside;
    range_queue inside;
    ranges.split_to(priority, outside, inside);
    std::vector<range> pieces(inside.size() + outside.size());
    std::merge(inside.begin(), inside.end(), outside.begin(), outside.end(), pieces.begin(), range_less{});
    return pieces;
}

std::string text_of(const std::vector<range>& pieces) {
    std::string text;
    for (const range& piece : pieces) text += piece.to_string();
    return text;
}

} // namespace

void data_pipe_wrapper::init_pipe_dispatch_param(u64 file_size, bool need_alter_end, bool is_svr) {
    if (has_left()) return;
    PIPE_LOG(debug, "init_pipe_dispatch_param innner pipe:  ", pipe_brief(), " inner: ", get_inner_pipe(),
             " need_alter_end : ", need_alter_end, " file_size: ", file_size, " dispatch_ptr: ", _dispatch_ptr);
    _is_svr = is_svr;

    CRangesSetter can_download_setter(&_can_download_ranges);
    _inner_ptr->GetCanDownloadRanges(&can_download_setter);
    if (!_can_download_ranges.empty() && _can_download_ranges != _last_can_download_ranges) {
        _last_can_download_ranges = _can_download_ranges;
        _holdings_tidied_to.reset();
    }

    CRangesSetter uncomplete_setter(&_uncomplete_ranges);
    _inner_ptr->GetUncompleteRanges(&uncomplete_setter);
    if (is_svr && _res_wrapper_ptr->is_server() && _uncomplete_ranges.size() > 1) _uncomplete_ranges.ranges().resize(1);
    _old_uncomplete_ranges = _uncomplete_ranges;

    CRangesSetter extra_setter(&_extra_ranges);
    _inner_ptr->GetExtraRanges(&extra_setter);

    if (need_alter_end && file_size != 0) {
        for (range_queue* set : {&_can_download_ranges, &_uncomplete_ranges, &_extra_ranges})
            alter_end_to_filesize(*set, file_size);
    }

    _is_keep_alive = _inner_ptr->IsSupportKeepAlive() == S_OK;
    _expected_pos = no_position;
    _inner_ptr->GetExpectedPos(&_expected_pos);
    _is_force_full_range = _inner_ptr->IsForceFullRange() == S_OK;
    _is_support_range = _inner_ptr->IsSupportRange() == S_OK;
}

void data_pipe_wrapper::tidy_range_sets(u64 file_end) {
    const auto tidy = [file_end](range_queue& set) {
        set.normalize();
        set.clip_to(file_end);
    };
    tidy(_uncomplete_ranges);
    tidy(_extra_ranges);

    // A peer's holdings run to hundreds of ranges, and seldom change between two cycles.
    if (std::exchange(_holdings_tidied_to, file_end) == file_end) return;
    tidy(_can_download_ranges);
    tidy(_last_can_download_ranges);
    _holdings_version = ++last_holdings_version;
}

void data_pipe_wrapper::clear_range_sets() {
    _can_download_ranges.clear();
    _uncomplete_ranges.clear();
    _extra_ranges.clear();
}

void data_pipe_wrapper::apply_prep_ranges() {
    if (!is_keep_alive() && (_prep_ranges.empty() || _prep_ranges.front().empty())) {
        if (_res_wrapper_ptr->is_server()) change_ranges({});
        return;
    }
    if (_prep_ranges == _old_uncomplete_ranges) return;
    if (!_prep_ranges.is_include(_old_uncomplete_ranges)) {
        PIPE_LOG(debug, " new range_queue not contain old one : ", pipe_brief(),
                 " prep_range: ", _prep_ranges.to_string(), " old: ", _old_uncomplete_ranges.to_string());
    }
    change_ranges(_prep_ranges);
}

void data_pipe_wrapper::change_ranges(const range_queue& ranges) {
    if (has_left()) return;
    PIPE_LOG(debug, "change_ranges on pipe:  ", pipe_brief(), " range: ", ranges.to_string());
    if (!ranges.empty()) {
        _is_measuring = true;
        if (_uncomplete_ranges.empty()) _silence.on_request();
    }

    const range_queue& priority = _dispatch_ptr->get_priority_ranges();
    std::vector<range> pieces = cut_at_borders(ranges, priority);
    if (pieces.empty()) {
        // A copy, since `ranges` may be one of the sets that an event from inside ChangeRanges replaces.
        pieces = ranges.ranges();
    } else {
        PIPE_LOG(debug, "range_queue cut by priority ranges :  ", text_of(pieces),
                 " priority_rangs: ", priority.to_string(), " origine ranges: ", ranges.to_string());
        if (const auto p2p_pipe = query<IP2pDataPipe>(*_inner_ptr)) p2p_pipe->SetRangeChangeFlag(cut_at_priority_flag);
    }
    _inner_ptr->ChangeRanges(to_range_array(pieces));
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the host reads the list while its events change our sets
void data_pipe_wrapper::assign_ranges(range_queue ranges) {
    if (has_left()) return;
    // Recorded first, so that a failure or a removal from inside ChangeRanges has the last word.
    _uncomplete_ranges = ranges;
    _inner_ptr->ChangeRanges(to_range_array(ranges));
}

void data_pipe_wrapper::add_ranges(range_queue ranges) {
    ranges.union_with(_uncomplete_ranges);
    assign_ranges(std::move(ranges));
}

u32 data_pipe_wrapper::get_base_len() const {
    u32 length = 0;
    if (!has_left()) _inner_ptr->GetBaseLen(&length);
    return length;
}

u32 data_pipe_wrapper::get_min_expected_sum_length() const {
    u32 length = 0;
    if (!has_left()) _inner_ptr->GetMinExpectedSumLength(&length);
    return length;
}

void data_pipe_wrapper::set_min_expected_sum_length(u32 length) {
    if (has_left()) return;
    PIPE_LOG(debug, "set_min_expected_sum_length :", length, pipe_brief());
    _inner_ptr->SetMinExpectedSumLength(length);
}

} // namespace rangeherd
