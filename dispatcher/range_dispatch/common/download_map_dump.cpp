#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/range_dispatch/common/download_map.h"

namespace rangeherd {

std::string pipe_and_res(const data_pipe_wrapper* pipe) { return concat(pipe, " res: ", pipe->get_res_id()); }

std::string pos_len_end(map_item item) {
    return concat("pos: ", item.pos(), " len: ", item.bounds().length, " end: ", item.end());
}

void download_map::log_cur_map(u32 (*speed_of_pipe)(data_pipe_wrapper&)) {
    if (!_log.to.is_enabled(log_level::debug)) return;
    SKARNEL_ASSERT_AS(border_count() > 1, "_cur_map.size() > 1");
    if (!_log.to.is_enabled(log_level::trace)) return;

    for (const map_item item : *this) {
        const std::string block = concat(_log.prefix, "range: ", item.bounds().to_string(),
                                         "      is completed: ", item->is_completed, "      pipe ptr: ");
        if (item->pipes.empty()) LOG_TRACE(_log.to, block, "0");
        for (data_pipe_wrapper* pipe : item->pipes)
            LOG_TRACE(_log.to, block, pipe, "     res_id : ", pipe->get_res_id(),
                      "     connect_cost: ", pipe->get_connect_time(), "     speed : ", speed_of_pipe(*pipe));
    }
}

} // namespace rangeherd
