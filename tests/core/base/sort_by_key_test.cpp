#include "dispatcher/core/base/sort_by_key.h"

#include <gtest/gtest.h>
#include <numeric>

namespace rangeherd::test {
namespace {

TEST(partial_sort_by_key, fills_the_first_places_as_the_stable_sort_does_and_loses_no_item) {
    const auto last_digit = [](int number) { return number % 10; };
    std::vector<int> numbers(100);
    std::iota(numbers.begin(), numbers.end(), 0);
    std::vector<int> sorted = numbers;
    sort_by_key(sorted, last_digit, std::greater{});

    for (const int count : {0, 1, 25, 100, 101}) {
        std::vector<int> partly = numbers;
        partial_sort_by_key(partly, static_cast<std::size_t>(count), last_digit, std::greater{});
        EXPECT_TRUE(std::equal(sorted.begin(), sorted.begin() + std::min(count, 100), partly.begin())) << count;
        EXPECT_TRUE(std::is_permutation(numbers.begin(), numbers.end(), partly.begin())) << count;
    }
}

TEST(sort_by_key, asks_for_each_key_once_whether_it_sorts_all_or_part) {
    for (const std::size_t count : {std::size_t{100}, std::size_t{10}}) {
        std::size_t asked = 0;
        const auto last_digit = [&asked](int number) {
            ++asked;
            return number % 10;
        };
        std::vector<int> numbers(100);
        std::iota(numbers.begin(), numbers.end(), 0);
        if (count == numbers.size())
            sort_by_key(numbers, last_digit);
        else
            partial_sort_by_key(numbers, count, last_digit);
        EXPECT_EQ(asked, numbers.size()) << count;
    }
}

} // namespace
} // namespace rangeherd::test
