// How widely the needed parts of a file are held, so that rare ones can be fetched first.
#pragma once

#include "dispatcher/core/base/range_queue.h"

#include <optional>

namespace rangeherd {

struct density_record {
    u64 pos = 0;
    u64 len = 0;
    u32 count = 0;  // of sources; each calculation says which it counts
    u32 weight = 0; // the part of the block that is already there, in 1/1024

    constexpr u64 end() const { return pos + len; }
    constexpr range bounds() const { return {pos, len}; }

    friend constexpr bool operator==(const density_record&, const density_record&) = default;
};

// What each source holds.
using source_list = std::vector<const range_queue*>;

// The fewest holders first, then the shortest, then by position.
bool density_less(const density_record& a, const density_record& b);

// How many sources lack some of each block of a stretch of the file.
class lack_table {
public:
    // `span` begins on a block, and ends on one or with the file.
    lack_table(const source_list& sources, const range& span, u64 block_size);

    bool covers(const range& span, u64 block_size) const { return _block_size == block_size && _span.contains(span); }
    u32 at(u64 block_pos) const { return _lacking[whole_blocks_in(block_pos - _span.pos)]; }

private:
    std::size_t whole_blocks_in(u64 length) const { return static_cast<std::size_t>(length / _block_size); }

    range _span;
    u64 _block_size;
    std::vector<u32> _lacking;
};

namespace density_calculator {

// `result` becomes the blocks that the needed ranges touch (or all, with `calc_full_file`), in file order.
// `count` is the number of sources that lack some of the block.
void calc_density(const source_list& sources, const range_queue& uncomplete, u64 file_size, u64 block_size,
                  std::vector<density_record>& result, bool calc_full_file);

// The same, for a caller that asks again and again. It keeps `table`, and resets it when a source changes.
void calc_density(const source_list& sources, const range_queue& uncomplete, u64 file_size, u64 block_size,
                  std::vector<density_record>& result, bool calc_full_file, std::optional<lack_table>& table);

// The needed pieces that some source holds, in the order of `density_less`. Only whole units of 128 KiB count as
// held, and a piece ends wherever any source's range does. `count` is the number of sources that hold the piece.
std::vector<density_record> calc_density_by_intersection(const range_queue& uncomplete, const source_list& sources,
                                                         u64 file_size);

} // namespace density_calculator
} // namespace rangeherd
