#include "dispatcher/progressive/small_file/settings.h"

#include "dispatcher/core/base/values.h"
#include "dispatcher/core/services/setting.h"

namespace rangeherd::small_file {
namespace {

constexpr string_ref section = "small_dispatcher";

// Widened with its sign, so that a negative length is one that no block reaches.
u64 get_length(string_ref key, u32 fallback_kib) {
    return sign_extended(setting::get_int(section, key, fallback_kib) * KiB);
}

} // namespace

settings settings::load() {
    return {
        ._additional_connect_time = setting::get_int(section, "additional_connect", 200),
        ._permit_overlap_download = setting::get_bool(section, "permit_overlap_download", true),
        ._max_overlap_count = setting::get_int(section, "max_overlap_count", 2),
        ._multiplicator_for_expect_len = setting::get_int(section, "multiplicator_for_expect_len", 1),
        ._min_big_block_len = get_length("min_big_block_len", 32),
        ._to_finish_len_percent = setting::get_int(section, "to_finish_len_percent", 5),
        ._p2p_min_block_len = get_length("p2p_min_block_len", 32),
    };
}

} // namespace rangeherd::small_file
