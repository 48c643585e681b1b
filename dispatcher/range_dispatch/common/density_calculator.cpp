/*
 * Works out how widely the parts of a file are spread over the sources, in two ways.
 * calc_density() lays blocks of a fixed size over the needed ranges or the whole file, and takes
 * from a lack_table how many sources do not hold each block whole. calc_density_by_intersection()
 * has no such blocks: it walks the positions where the number of holders changes and cuts the
 * needed ranges there. The needed ranges have to be sorted, free of overlaps and inside the file.
 */
#include "dispatcher/range_dispatch/common/density_calculator.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/log.h"

#include <numeric>
#include <tuple>

namespace rangeherd {
namespace {

constexpr const logger& log = logs::density_calculator;

constexpr u64 full_weight = 1024;
constexpr u64 held_unit = 128 * KiB;

// A block that several ranges touch is listed once, and its weight counts them all.
void init_result_vec(const range_queue& ranges, u64 file_size, u64 block_size, std::vector<density_record>& result) {
    LOG_SCOPE(log, debug, "enter init_result_vec...", "exit init_result_vec...");
    u64 covered = 0;
    for (const range& r : ranges) {
        // The first block starts at or before the range, on a multiple of block_size, and the
        // file's last block may be short. A range that reached past the file end would run into
        // the assertion.
        for (u64 blk_start_pos = r.pos - r.pos % block_size; blk_start_pos < r.end();) {
            const u64 blk_end_pos = std::min(blk_start_pos + block_size, file_size);
            SKARNEL_ASSERT(blk_end_pos > blk_start_pos);
            // Comparing with the last record alone is enough because the ranges are sorted.
            if (result.empty() || result.back().pos != blk_start_pos) {
                result.push_back({blk_start_pos, blk_end_pos - blk_start_pos});
                covered = 0;
            }
            density_record& block = result.back();
            covered += range_intersect(block.bounds(), r).length;
            // The weight is the part that the ranges leave uncovered, in 1024ths. If they cover 10
            // and 20 bytes of a block of 100, that is 70 * 1024 / 100 = 716; a fully covered block
            // has 0.
            block.weight = covered == block.len ? 0 : static_cast<u32>((block.len - covered) * full_weight / block.len);
            blk_start_pos = blk_end_pos;
        }
    }
}

void count_lacking_sources(const source_list& sources, u64 block_size, std::vector<density_record>& blocks,
                           std::optional<lack_table>& table) {
    if (blocks.empty()) return;
    const range span = range::between(blocks.front().pos, blocks.back().end());
    // covers() is asked about the span and the block size, not the sources. A caller that keeps a
    // table must therefore drop it when the sources or their ranges change.
    if (!table || !table->covers(span, block_size)) table.emplace(sources, span, block_size);
    for (density_record& block : blocks) block.count = table->at(block.pos);
}

void log_input(const source_list& sources, const range_queue& uncomplete, bool calc_full_file) {
    if (!log.is_enabled(log_level::debug)) return;
    for (const range_queue* source : sources) LOG_DEBUG(log, "range_queue: ", source->to_string());
    LOG_DEBUG(log, "uncomplete_range_queue: ", uncomplete.to_string());
    LOG_DEBUG(log, "calc_full_file :", calc_full_file);
}

// Where the number of holders changes, and by how much.
struct border {
    u64 pos;
    i32 step;
};

std::vector<border> sorted_borders(const source_list& sources, u64 file_size) {
    std::vector<border> borders;
    for (const range_queue* source : sources) {
        for (const range& held : *source) {
            // Held ranges shrink inwards to whole units: 100 to 400 KiB counts as 128 to 384 KiB,
            // and 100 to 200 KiB vanishes. An end at the end of the file stays where it is, or a
            // short last unit would never count as held.
            const u64 begin = (held.pos + held_unit - 1) / held_unit * held_unit;
            const u64 end = held.end() == file_size ? file_size : held.end() / held_unit * held_unit;
            if (begin < end) borders.insert(borders.end(), {{begin, 1}, {end, -1}});
        }
    }
    std::sort(borders.begin(), borders.end(), [](const border& a, const border& b) { return a.pos < b.pos; });
    return borders;
}

} // namespace

// Lower counts come first, then shorter pieces, then earlier ones. The count means holders in
// calc_density_by_intersection(), but lacking sources in calc_density().
bool density_less(const density_record& a, const density_record& b) {
    return std::tie(a.count, a.len, a.pos) < std::tie(b.count, b.len, b.pos);
}

// Each held range marks only where its run of whole blocks begins and ends, so the cost is not blocks x sources.
lack_table::lack_table(const source_list& sources, const range& span, u64 block_size)
    : _span(span), _block_size(block_size) {
    const std::size_t block_count = whole_blocks_in(span.length + block_size - 1); // the file's last may be short
    // The extra slot takes the step of a run that lasts to the final block.
    _lacking.resize(block_count + 1);
    _lacking.front() = count_of(sources);
    for (const range_queue* source : sources) {
        for (const range& held : source->ranges_from(span.pos)) {
            if (held.pos >= span.end()) break;
            // Three sources and four blocks of 100 start as 3, 0, 0, 0. If one source holds 50 to
            // 300, first is 1 and stop is 3, and the running sum gives 3, 2, 2, 3.
            const std::size_t first = whole_blocks_in(std::max(held.pos, span.pos) - span.pos + block_size - 1);
            // A range that reaches the end of the span also holds a short last block, which
            // rounding down would miss.
            const std::size_t stop = held.end() >= span.end() ? block_count : whole_blocks_in(held.end() - span.pos);
            // A range that fills no block ends up here: 120 to 180 gives first 2 and stop 1.
            if (first >= stop) continue;
            --_lacking[first];
            ++_lacking[stop];
        }
    }
    std::partial_sum(_lacking.begin(), _lacking.end(), _lacking.begin());
}

void density_calculator::calc_density(const source_list& sources, const range_queue& uncomplete, u64 file_size,
                                      u64 block_size, std::vector<density_record>& result, bool calc_full_file) {
    // The table lives for this call only; the other overload lets a caller reuse it.
    std::optional<lack_table> table;
    calc_density(sources, uncomplete, file_size, block_size, result, calc_full_file, table);
}

void density_calculator::calc_density(const source_list& sources, const range_queue& uncomplete, u64 file_size,
                                      u64 block_size, std::vector<density_record>& result, bool calc_full_file,
                                      std::optional<lack_table>& table) {
    result.clear();
    LOG_DEBUG(log, "file_size: ", file_size, " block_size: ", block_size, " result_vec_size: ", result.size());
    log_input(sources, uncomplete, calc_full_file);
    // An unknown size gives an empty result, and it is tested before the block size, which may
    // then be 0.
    if (file_size == 0) return;
    SKARNEL_ASSERT(block_size != 0);

    const range_queue whole_file(range{0, file_size});
    // Over the whole file every block is fully covered, so all weights are 0.
    init_result_vec(calc_full_file ? whole_file : uncomplete, file_size, block_size, result);
    count_lacking_sources(sources, block_size, result, table);
    LOG_DEBUG(log, "exit calc density...");
}

std::vector<density_record> density_calculator::calc_density_by_intersection(const range_queue& uncomplete,
                                                                             const source_list& sources,
                                                                             u64 file_size) {
    std::vector<density_record> pieces;
    u64 from = 0;
    i32 holders = 0;
    for (const border& next : sorted_borders(sources, file_size)) {
        // The number of holders is constant between two borders, and stretches without a holder
        // give no pieces. If one source holds 0 to 384 KiB and another 128 to 256 KiB, with all of
        // it needed, the pieces have 1, 2 and 1 holders, and sorting puts the middle one last.
        if (holders > 0 && next.pos > from) {
            for (const range& needed : uncomplete.ranges_from(from)) {
                if (needed.pos >= next.pos) break;
                const range piece = range_intersect(needed, range::between(from, next.pos));
                pieces.push_back({piece.pos, piece.length, static_cast<u32>(holders)});
            }
        }
        // Borders at the same position need no order among themselves, since the stretch between
        // them is empty and is skipped.
        from = next.pos;
        holders += next.step;
    }
    std::sort(pieces.begin(), pieces.end(), density_less);
    return pieces;
}

} // namespace rangeherd
