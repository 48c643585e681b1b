#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/module_name.h"
#include "tests/support/invariants.h"
#include "tests/support/log_capture.h"

namespace rangeherd::test {
namespace {

TEST(assertion, carries_the_expression_the_detail_and_the_place) {
    EXPECT_EQ(platform::catch_broken_invariant([] { raise_assert("false", "skarnel_assert", "f", 12); }),
              "false not true, detail: skarnel_assert file: f line: 12");
    EXPECT_EQ(platform::catch_broken_invariant([] { alloc_assert("size > 0", "f", 12); }),
              "size > 0 not ture, file: f, line: 12");
    EXPECT_BROKEN_INVARIANT(RELEASE_ASSERT(1 + 1 == 3), "1 + 1 == 3 not true, detail: release_assert file: ");
}

TEST(text, prints_every_integer_as_a_number) {
    EXPECT_EQ(concat(u8{255}, " ", static_cast<signed char>(-1), " ", true, " ", ~u64{0}, " ", i64{-5}),
              "255 -1 1 18446744073709551615 -5");
    EXPECT_EQ(u32_to_hex(0xA00FF), "000A00FF");
    EXPECT_EQ(to_lower("AbZ-\xC4@["), "abz-\xC4@[");
    EXPECT_EQ(left_justified(42, 4) + left_justified(12345, 4), "42  12345");
}

TEST(log, names_the_module_and_builds_no_text_below_its_level) {
    const log_capture log(log_level::info);
    int built = 0;
    LOG_DEBUG(logs::host_manager, "hidden ", ++built);
    LOG_INFO(logs::host_manager, "shown ", ++built);

    ASSERT_EQ(log.lines.size(), 1U);
    EXPECT_EQ(log.lines[0].text, "shown 1");
    EXPECT_THAT(module_base_name(), testing::StartsWith("base_test"));
    EXPECT_EQ(log.lines[0].logger, "[" + module_base_name() + "] host_manager");
}

} // namespace
} // namespace rangeherd::test
