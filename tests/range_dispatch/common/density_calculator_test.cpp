/*
 * Checks the two ways of rating blocks: calc_density gives a record per fixed-size block with a
 * weight and a count of sources, and calc_density_by_intersection cuts the needed ranges into
 * pieces that the sources hold. The listing helper turns either result into text through a member
 * pointer, so order matters in the comparisons too.
 */
#include "dispatcher/core/base/text.h"
#include "dispatcher/range_dispatch/common/density_calculator.h"
#include "tests/support/notation.h"

#include <gtest/gtest.h>

namespace rangeherd::test {
namespace {

// Each record as "start-end=value".
std::string listing(const std::vector<density_record>& records, u32 density_record::*value) {
    std::string text;
    for (const density_record& record : records)
        text += concat(text.empty() ? "" : " ", text_of(record.bounds()), "=", record.*value);
    return text;
}

TEST(density_calculator, weighs_each_block_by_the_part_that_is_there) {
    // The weight is the share already there, in 1024ths and rounded down: 10-30 and 50-70 leave 60
    // of 100 bytes, and 60 * 1024 / 100 gives 614. Blocks without needed bytes get no record.
    const struct {
        const char* needed;
        u64 file_size;
        const char* weights;
    } cases[] = {
        {"10-30 50-70", 1000, "0-100=614"},
        {"150-450", 1000, "100-200=512 200-300=0 300-400=0 400-500=512"},
        {"200-250", 250, "200-250=0"},
        {"0-150 180-320", 1000, "0-100=0 100-200=307 200-300=0 300-400=819"},
        {"0-100", 0, ""},
    };
    // The vector is reused, so a call must replace old records; the last case expects none at all.
    std::vector<density_record> records;
    for (const auto& c : cases) {
        density_calculator::calc_density({}, queue(c.needed), c.file_size, 100, records, false);
        EXPECT_EQ(listing(records, &density_record::weight), c.weights);
    }
}

TEST(density_calculator, counts_the_sources_that_lack_any_of_a_block) {
    const range_queue all = queue("0-450");
    const range_queue none;
    const range_queue ragged = queue("10-20 50-299 400-450");
    std::vector<density_record> records;

    density_calculator::calc_density({&all, &none, &ragged}, queue("100-300 420-450"), 450, 100, records, false);
    // The ragged source ends at 299, and that one missing byte makes it lack 200-300.
    EXPECT_EQ(listing(records, &density_record::count), "100-200=1 200-300=2 400-450=1");
    // With the last argument true, blocks are listed although nothing is needed.
    density_calculator::calc_density({&ragged}, {}, 450, 100, records, true);
    EXPECT_EQ(listing(records, &density_record::count), "0-100=1 100-200=0 200-300=1 300-400=1 400-450=0");
}

TEST(density_calculator, lists_the_held_pieces_rarest_first) {
    // Held ranges shrink to whole units of 131072 bytes, with the file's tail as a unit of its
    // own: 100000-400000 leaves 131072-393216, and 1-262143 leaves nothing. At equal counts the
    // shorter piece leads, as the lengths 10, 72, 90 and 6784 in the last case show.
    const struct {
        const char *first, *second, *needed, *counts;
    } cases[] = {
        {"100000-400000", "1-262143", "0-500000", "131072-393216=1"},
        {"0-262144", "131072-500000", "0-500000", "0-131072=1 262144-500000=1 131072-262144=2"},
        {"0-131072", "131072-262144", "0-500000", "0-131072=1 131072-262144=1"},
        {"0-131072", "393216-500000", "0-90 100-110 131000-400000", "100-110=1 131000-131072=1 0-90=1 393216-400000=1"},
    };
    for (const auto& c : cases) {
        const range_queue first = queue(c.first);
        const range_queue second = queue(c.second);
        const auto pieces =
            density_calculator::calc_density_by_intersection(queue(c.needed), {&first, &second}, 500000);
        EXPECT_EQ(listing(pieces, &density_record::count), c.counts);
    }
}

} // namespace
} // namespace rangeherd::test
