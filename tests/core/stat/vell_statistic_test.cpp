#include "dispatcher/core/com/setters.h"
#include "dispatcher/core/stat/VellStatistic.h"
#include "tests/support/invariants.h"

namespace rangeherd {
namespace {

TEST(vell_statistic, answers_from_the_maps_it_was_given_whatever_the_section) {
    CVellStatistic statistic;
    std::map<std::string, std::string> strings{{"name", "film"}};
    std::map<std::string, i64> numbers{{"a", -5'000'000'000}};
    statistic.set_stat_maps(strings, numbers);
    EXPECT_TRUE(strings.empty() && numbers.empty());

    const com_ptr<IStatDat> store = query<IStatDat>(statistic);
    i64 number = 7;
    EXPECT_EQ(store->GetInt64("any", "A", &number), E_FAIL);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(store->GetInt64("any", "a", &number), S_OK);
    EXPECT_EQ(number, -5'000'000'000);

    std::string text = "untouched";
    CStringSetter setter(&text);
    EXPECT_EQ(store->GetString("", "a", &setter), E_FAIL);
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(store->GetString("", "name", &setter), S_OK);
    EXPECT_EQ(text, "film");
}

TEST(vell_statistic, writes_and_booleans_are_broken_invariants) {
    CVellStatistic statistic;
    const std::string refusal = "false not true, detail: skarnel_assert";
    u32 flag = 0;
    EXPECT_BROKEN_INVARIANT(statistic.SetInt64("s", "k", 1), refusal);
    EXPECT_BROKEN_INVARIANT(statistic.SetString("s", "k", "v"), refusal);
    EXPECT_BROKEN_INVARIANT(statistic.SetBool("s", "k", 1), refusal);
    EXPECT_BROKEN_INVARIANT(statistic.GetBool("s", "k", &flag), refusal);
}

} // namespace
} // namespace rangeherd
