// The engine's description of a torrent. The module copies all of it and reads the named fields.
#pragma once

#include <rangeherd/types.h>

#include <array>
#include <cstddef>

namespace rangeherd {

struct bt_file_entry {
    u64 size = 0;
    std::array<u8, 260> unread{};
    u32 name_length = 0;
    std::array<char, 1024> name{}; // not terminated
};

struct bt_second_entry {
    std::array<u8, 1028> unread{};
};

struct bt_seed_record {
    std::array<u8, 1048> unread_head{};
    u32 file_count = 0;
    const bt_file_entry* files = nullptr; // in torrent order
    u32 second_count = 0;
    const bt_second_entry* second_entries = nullptr;
    std::array<u8, 9224> unread_tail{};
};

static_assert(sizeof(bt_file_entry) == 1296 && offsetof(bt_file_entry, name_length) == 268 &&
              offsetof(bt_file_entry, name) == 272);
static_assert(sizeof(void*) != 4 ||
              (sizeof(bt_seed_record) == 10288 && offsetof(bt_seed_record, file_count) == 1048 &&
               offsetof(bt_seed_record, files) == 1052 && offsetof(bt_seed_record, second_count) == 1056 &&
               offsetof(bt_seed_record, second_entries) == 1060));

} // namespace rangeherd
