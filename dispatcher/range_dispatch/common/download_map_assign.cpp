// Giving a range to a pipe, and taking one from it.
#include "dispatcher/core/base/assert.h"
#include "dispatcher/range_dispatch/common/download_map.h"

namespace rangeherd {
namespace {

std::string range_and_pipe(const range& r, const data_pipe_wrapper* pipe) {
    return concat(r.to_string(), " pipe: ", pipe_and_res(pipe));
}

bool is_in_middle(const range& piece, map_item item) { return piece.pos > item.pos() && piece.end() < item.end(); }

} // namespace

// Runs `step` on the part of `r` in each block. A step may split its own block.
template <class Step>
void download_map::for_each_piece(const range& r, Step step) {
    if (r.empty()) return;
    map_item item = item_at(r.pos);
    for (u64 pos = r.pos; pos < r.end();) {
        SKARNEL_ASSERT_AS(item != end(), "end_of_range != _cur_map.end()");
        const map_item next = item.next();
        const range piece = range::between(pos, std::min(r.end(), next.pos()));
        step(piece, item);
        pos = piece.end();
        item = next;
    }
}

// Makes a block of its own of a piece of `item`.
map_item download_map::cut_out(const range& piece, map_item item) {
    if (is_in_middle(piece, item)) LOG_INFO(_log.to, _log.prefix, "range divide to 3 part");
    const map_item part = split(item, piece.pos);
    split(part, piece.end());
    return part;
}

void download_map::assign_range_to_pipe(const range& r, data_pipe_wrapper* pipe, const loss_handler& on_loss) {
    LOG_SCOPE(_log.to, trace, concat(_log.prefix, "enter assign_range_to_pipe, range: ", range_and_pipe(r, pipe)),
              concat(_log.prefix, "exit assign_range_to_pipe"));
    for_each_piece(r,
                   [&](const range& piece, map_item item) { assign_range_to_pipe_helper(piece, pipe, item, on_loss); });
}

void download_map::assign_range_to_pipe_helper(const range& piece, data_pipe_wrapper* pipe, map_item item,
                                               const loss_handler& on_loss) {
    LOG_DEBUG(_log.to, _log.prefix, "assign_range_to_pipe_helper, range: ", range_and_pipe(piece, pipe),
              " assign range ", pos_len_end(item));
    LOG_ON_EXIT(_log.to, trace, _log.prefix, "exit assign_range_to_pipe_helper");

    if (!item->pipes.empty()) {
        if (piece == item.bounds())
            LOG_INFO(_log.to, _log.prefix, "assign all range to pipe, but this range already has pipes");
        if (on_loss) on_loss(item->pipes, piece.pos);
    }
    const bool frees_the_rest = is_in_middle(piece, item);
    const map_item part = cut_out(piece, item);
    part->pipes = {pipe};
    if (frees_the_rest) part.next()->pipes.clear();
}

void download_map::assign_range_to_pipe1(const range& r, data_pipe_wrapper* pipe) {
    LOG_SCOPE(_log.to, trace, concat(_log.prefix, "enter assign_range_to_pipe1, range: ", range_and_pipe(r, pipe)),
              concat(_log.prefix, "exit assign_range_to_pipe"));
    for_each_piece(r, [&](const range& piece, map_item item) { assign_range_to_pipe1_helper(piece, pipe, item); });
}

void download_map::assign_range_to_pipe1_helper(const range& piece, data_pipe_wrapper* pipe, map_item item) {
    LOG_DEBUG(_log.to, _log.prefix, "assign_range_to_pipe1_helper, range: ", range_and_pipe(piece, pipe),
              " assign range ", pos_len_end(item));
    LOG_ON_EXIT(_log.to, trace, _log.prefix, "exit assign_range_to_pipe_helper");
    cut_out(piece, item)->pipes.push_back(pipe);
}

void download_map::take_range_from_pipe(const range& r, data_pipe_wrapper* pipe) {
    LOG_SCOPE(_log.to, trace, concat(_log.prefix, "enter take_range_from_pipe, range: ", range_and_pipe(r, pipe)),
              concat(_log.prefix, "exit take_range_from_pipe"));
    for_each_piece(r, [&](const range& piece, map_item item) { take_range_from_pipe_helper(piece, pipe, item); });
}

void download_map::take_range_from_pipe_helper(const range& piece, data_pipe_wrapper* pipe, map_item item) {
    LOG_DEBUG(_log.to, _log.prefix, "take_range_from_pipe_helper, range: ", range_and_pipe(piece, pipe), " take range ",
              pos_len_end(item));
    LOG_ON_EXIT(_log.to, trace, _log.prefix, "exit take_range_from_pipe_helper");

    if (item->has_pipe(pipe))
        remove_pipe_from_list(cut_out(piece, item)->pipes, pipe);
    else
        LOG_WARN(_log.to, _log.prefix, " take range ", pos_len_end(item), " not has pipe: ", pipe);
}

} // namespace rangeherd
