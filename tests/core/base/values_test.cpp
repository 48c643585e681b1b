#include "dispatcher/core/base/values.h"

#include <gtest/gtest.h>

namespace rangeherd::test {
namespace {

TEST(share_of, is_exact_where_the_product_needs_more_than_64_bits) {
    constexpr u64 top = ~u64{0};
    const struct {
        u64 length, part, whole, share;
    } cases[] = {
        {1000, 1, 3, 333},
        {u64{1} << 33, u64{1} << 31, u64{1} << 32, u64{1} << 32},
        {top, top - 1, top, top - 1},
        {top, 3, 4, 13'835'058'055'282'163'711U},
        {top - 1, u64{1} << 63, top, (u64{1} << 63) - 1},
        {12'345, 0, 7, 0},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(share_of(each.length, each.part, each.whole), each.share) << each.length << " " << each.part;
    }
}

} // namespace
} // namespace rangeherd::test
