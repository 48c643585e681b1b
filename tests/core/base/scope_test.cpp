#include "dispatcher/core/base/on_scope_exit.h"

#include <gtest/gtest.h>

namespace rangeherd::test {
namespace {

TEST(raise_for_scope, leaves_a_flag_raised_until_the_outer_scope_ends) {
    bool flag = false;
    {
        const auto outer = raise_for_scope(flag);
        {
            const auto inner = raise_for_scope(flag);
            EXPECT_TRUE(flag);
        }
        EXPECT_TRUE(flag);
    }
    EXPECT_FALSE(flag);
}

} // namespace
} // namespace rangeherd::test
