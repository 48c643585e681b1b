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

// The P2P strategy's block when the task has none of its own: a size of 1 would cost a record and a border for every
// byte.
inline constexpr u32 p2p_unit_without_blocks = 128 * KiB;

// The P2P strategy keeps records of every block that a cycle looks at, so its memory and time follow the block
// count. The bound holds a file of 4 TiB at the default block.
inline constexpr u64 max_p2p_block_count = u64{1} << 25;

constexpr u64 p2p_block_size(u32 block_size) { return block_size > 1 ? block_size : p2p_unit_without_blocks; }

// An unknown size (0) has no blocks.
constexpr bool fits_p2p_block_bound(u64 file_size, u32 block_size) {
    const u64 block = p2p_block_size(block_size);
    return file_size / block + (file_size % block != 0 ? 1 : 0) <= max_p2p_block_count;
}

} // namespace rangeherd
