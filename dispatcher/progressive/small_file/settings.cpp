/*
 * Builds the dispatcher's tuning values from one settings section: two tables tie keys to fields,
 * and load() applies both and then reads the one switch by itself.
 */
#include "dispatcher/progressive/small_file/settings.h"

#include "dispatcher/core/base/values.h"
#include "dispatcher/core/services/setting.h"

namespace rangeherd::small_file {
namespace {

constexpr string_ref section = "small_dispatcher";

constexpr setting_row<settings> rows[] = {
    {"additional_connect", 200, {0, 60000}, &settings::_additional_connect_time},
    {"max_overlap_count", 2, {0, 100}, &settings::_max_overlap_count},
    {"multiplicator_for_expect_len", 1, {0, 100}, &settings::_multiplicator_for_expect_len},
    {"to_finish_len_percent", 5, {0, 100}, &settings::_to_finish_len_percent},
};

// In KiB. A block is never cut to nothing.
constexpr setting_row<settings, u64> length_rows[] = {
    {"min_big_block_len", 32, {1, MiB}, &settings::_min_big_block_len, KiB},
    {"p2p_min_block_len", 32, {1, MiB}, &settings::_p2p_min_block_len, KiB},
};

} // namespace

// Fields start from the zeros in the struct and take their figures here, so a new numeric field
// stays 0 until one of the tables has a row for it.
settings settings::load() {
    settings loaded;
    load_settings(section, rows, loaded);
    load_settings(section, length_rows, loaded);
    loaded._permit_overlap_download = setting::get_bool(section, "permit_overlap_download", true);
    return loaded;
}

} // namespace rangeherd::small_file
