#pragma once

#include "dispatcher/core/base/values.h"

namespace rangeherd {

// The block grows with the file, which keeps a file of up to 1 GiB within 512 blocks.
constexpr u64 block_size_for_file_size(u64 size) {
    if (size > 512 * MiB) return 2 * MiB;
    if (size > 256 * MiB) return 1 * MiB;
    if (size > 128 * MiB) return 512 * KiB;
    return std::min<u64>(size, 256 * KiB);
}

} // namespace rangeherd
