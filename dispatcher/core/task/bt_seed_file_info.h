#pragma once

#include <rangeherd/bt_seed_record.h>

#include <vector>

namespace rangeherd {

// The module's own deep copy of the host's description of a torrent.
class bt_seed_copy {
public:
    // False when the arrays of `record` are missing or their sizes overflow.
    static bool can_copy(const bt_seed_record& record);

    explicit bt_seed_copy(const bt_seed_record& record);
    bt_seed_copy(const bt_seed_copy&) = delete;
    bt_seed_copy& operator=(const bt_seed_copy&) = delete;

    const bt_seed_record& record() const { return _record; }

private:
    bt_seed_record _record;
    std::vector<bt_file_entry> _files;
    std::vector<bt_second_entry> _second_entries;
};

// Where each file of a torrent lies within the task.
class bt_seed_file_info {
public:
    // `record` must outlive the table.
    bt_seed_file_info(const bt_seed_record& record, u32 block_size);

    const std::vector<range>& file_ranges() const { return _file_ranges; }
    u32 block_size() const { return _block_size; }
    std::string get_file_name(std::size_t index) const;

private:
    void log_files() const;

    std::vector<range> _file_ranges;
    u32 _block_size;
    const bt_seed_record* _record;
};

} // namespace rangeherd
