/*
 * Copies a torrent's record together with its arrays, and lays its files end to end to give each a
 * range within the task. Check can_copy before building a bt_seed_copy, since the constructor uses
 * the counts and pointers as they are.
 */
#include "dispatcher/core/task/bt_seed_file_info.h"

#include "dispatcher/core/base/log.h"
#include "dispatcher/core/base/values.h"

namespace rangeherd {

bool bt_seed_copy::can_copy(const bt_seed_record& record) {
    return is_sound_array(record.file_count, record.files) &&
           is_sound_array(record.second_count, record.second_entries);
}

bt_seed_copy::bt_seed_copy(const bt_seed_record& record)
    : _record(record), _files(record.files, record.files + record.file_count),
      _second_entries(record.second_entries, record.second_entries + record.second_count) {
    // The copied struct still points at the host's arrays until these two lines. Copying the
    // object would repeat that problem between two copies, hence the deleted copy operations.
    _record.files = _files.data();
    _record.second_entries = _second_entries.data();
}

bt_seed_file_info::bt_seed_file_info(const bt_seed_record& record, u32 block_size)
    : _block_size(block_size), _record(&record) {
    // Sizes 100 and 50 give the ranges {0, 100} and {100, 50}. An empty file gets an entry too,
    // which keeps the indexes equal to those of the record.
    u64 offset = 0;
    for (u32 i = 0; i < record.file_count; ++i) {
        _file_ranges.push_back({offset, record.files[i].size});
        offset += record.files[i].size;
    }
    log_files();
}

std::string bt_seed_file_info::get_file_name(std::size_t index) const {
    const bt_file_entry& file = _record->files[index];
    // The stored length is capped at the array's capacity, and no terminator is needed.
    return {file.name.data(), std::min<std::size_t>(file.name_length, file.name.size())};
}

void bt_seed_file_info::log_files() const {
    const logger& log = logs::bt_seed_file_info;
    const std::string_view frame = "--------------BT SEED--------------";
    LOG_DEBUG(log, addressed{this}, " ", frame);
    LOG_DEBUG(log, addressed{this}, " ---block size: ", _block_size);
    for (std::size_t i = 0; i < _file_ranges.size(); ++i)
        LOG_DEBUG(log, addressed{this}, " ", _file_ranges[i].to_string(), " :", get_file_name(i));
    LOG_DEBUG(log, addressed{this}, " ", frame);
}

} // namespace rangeherd
