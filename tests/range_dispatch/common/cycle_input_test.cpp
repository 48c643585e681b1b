/*
 * Checks how the raw lists and settings of a cycle are cleaned before use. cycle_ranges::read
 * takes the file size and the needed, priority, requested and error lists in that order, and the
 * tests look at its normalized results.
 */
#include "dispatcher/range_dispatch/common/cycle_ranges.h"
#include "dispatcher/range_dispatch/common/normal_dispatcher_config.h"
#include "tests/support/plugin_test.h"

namespace rangeherd::test {
namespace {

using cycle_input = plugin_test;

TEST_F(cycle_input, lists_are_sorted_merged_and_cut_off_at_the_file_size) {
    cycle_ranges task;
    // The empty 50-50 and 5-5 vanish, 0-100 joins 100-200, and 900-end stops at 1000. Of the
    // priorities, 1000-1200 starts at the file's end and drops out, while 800-5000 is cut and
    // merged with 700-850.
    task.read(1000, queue("900-end 50-50 100-200 0-100"), queue("1000-1200 800-5000 700-850"), queue("5-5"), {});
    EXPECT_EQ(text_of(task.uncomplete_ranges()), "0-200 900-1000");
    EXPECT_EQ(text_of(task.priority_ranges()), "700-1000");
    EXPECT_TRUE(task.requested_ranges().empty());
}

TEST_F(cycle_input, error_ranges_stay_apart_and_keep_the_form_that_the_host_knows) {
    const std::vector<range> listed_errors = ranges("900-1100 100-200 200-300 400-400 1000-1100");
    cycle_ranges task;
    // The host's list keeps neighbours apart and pairs the cut block 900-1000 with its listed form
    // 900-1100. The plain error list merges 100-200 with 200-300.
    task.read(1000, {}, {}, {}, listed_errors);

    std::string listed;
    for (const error_range& error : task.host_error_ranges())
        listed += text_of(error.block) + "=" + text_of(error.as_listed) + " ";
    EXPECT_EQ(listed, "900-1000=900-1100 100-200=100-200 200-300=200-300 ");
    EXPECT_EQ(text_of(task.error_ranges()), "100-300 900-1000");
}

TEST_F(cycle_input, size_is_unknown_only_when_it_is_0_and_the_last_range_is_open) {
    const auto is_unknown = [](u64 size, const range_queue& needed) {
        cycle_ranges task;
        task.read(size, needed, {}, {}, {});
        return task.is_size_unknown();
    };
    EXPECT_TRUE(is_unknown(0, queue("0-10 20-end")));
    // A range built from its two ends counts as open as well.
    EXPECT_TRUE(is_unknown(0, range_queue(range::between(20, length_to_end))));
    EXPECT_FALSE(is_unknown(0, queue("0-10")));
    EXPECT_FALSE(is_unknown(0, {}));
    EXPECT_FALSE(is_unknown(100, queue("20-end")));
}

TEST_F(cycle_input, settings_that_cannot_be_0_read_as_their_default) {
    for (const char* key :
         {"low_density_divisor", "min_divide_len", "min_expect_len_max_factor", "multiplicator_for_expect_len"})
        engine.settings.set("normal_dispatcher", key, i64{0});
    start();
    // min_same_resource_share was not set to 0 and simply shows its value beside the four that
    // were.
    const normal_dispatcher_config config = load_normal_dispatcher_config();
    EXPECT_EQ((std::vector{config.low_density_divisor, config.min_divide_len, config.min_same_resource_share,
                           config.min_expect_len_max_factor, config.multiplicator_for_expect_len}),
              (std::vector{3U, 32 * KiB, 8 * KiB, 4U, 2U}));
}

} // namespace
} // namespace rangeherd::test
