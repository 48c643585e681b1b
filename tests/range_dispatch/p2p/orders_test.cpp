/*
 * Checks the two sorts of the strategy on plain records, with no task or engine: the order in
 * which pipes are served and the order in which blocks are handed out.
 */
#include "dispatcher/range_dispatch/p2p/cycle_pipe.h"
#include "dispatcher/range_dispatch/p2p/density_order.h"

#include <gtest/gtest.h>

namespace rangeherd {
namespace {

TEST(need_order, known_speeds_go_by_product_and_unknown_ones_by_priority) {
    constexpr u32 unknown = unknown_speed;
    // The second row's larger product is 4,340,000,000, which would wrap to 45,032,704 in 32 bits
    // and lose to 70,000,000. In the last row a beats b and b beats c by priority, yet c beats a
    // by product, 100 to 30. A plain std::sort on such a comparison would be undefined, so the
    // result for circles is fixed here.
    const struct {
        const char* name;
        std::vector<resource_rating> ratings;
        std::string order;
    } cases[] = {
        {"product", {{2, 100}, {1, 300}}, "ba"},
        {"product beyond 32 bits", {{70, 1'000'000}, {70, 62'000'000}}, "ba"},
        {"a speed of 0 is known", {{9, 0}, {1, 1}}, "ba"},
        {"unknown of higher priority", {{1, 300}, {2, unknown}}, "ba"},
        {"unknown of equal priority", {{2, unknown}, {2, 0}}, "ba"},
        {"ties keep their order", {{2, 50}, {1, 100}, {1, unknown}, {1, unknown}}, "abcd"},
        {"pairs that form a circle", {{3, 10}, {2, unknown}, {1, 100}}, "bca"},
    };
    for (const auto& c : cases) {
        cycle_pipe_list pipes;
        // The minimum length only serves as a label, a for the first pipe, b for the second. The
        // pipe pointer is null, so the sort may use nothing but the ratings.
        for (const resource_rating& rating : c.ratings) pipes.push_back({nullptr, 'a' + count_of(pipes), rating});
        sort_need_dispatch_pipes(pipes);

        std::string order;
        for (const cycle_pipe& pipe : pipes) order += static_cast<char>(pipe.min_length);
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST(density_order, is_by_weight_then_rarity_and_random_among_equals) {
    std::vector<density_record> in_file_order;
    for (u32 i = 0; i < 500; ++i) in_file_order.push_back({i, 1, i % 7, i % 10 == 0 ? i % 3 * 500 : 0});

    std::vector<density_record> first = in_file_order;
    std::vector<density_record> second = in_file_order;
    shuffle_and_sort(first);
    shuffle_and_sort(second);

    EXPECT_TRUE(std::is_sorted(first.begin(), first.end(), density_weight_greater));
    EXPECT_EQ(first.front().weight, 1000U);
    EXPECT_EQ(first.front().count, 6U);
    EXPECT_TRUE(std::is_permutation(first.begin(), first.end(), in_file_order.begin(), in_file_order.end()));
    // Some 467 records have weight 0 and share seven counts, so two shuffles that agree by chance
    // are practically impossible.
    EXPECT_NE(first, second);
}

} // namespace
} // namespace rangeherd
