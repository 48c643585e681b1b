#include "dispatcher/core/base/module_name.h"
#include "dispatcher/core/com/interface_module.h"
#include "dispatcher/core/com/setters.h"
#include "tests/support/invariants.h"
#include "tests/support/notation.h"

#include <functional>
#include <gmock/gmock.h>

namespace rangeherd::test {
namespace {

using namespace std::string_literals;

TEST(com_object, answers_its_faces_and_holds_the_module_until_its_last_release) {
    std::vector<correct_process_info> records;
    auto setter = create_correct_info_setter(&records);
    EXPECT_FALSE(query<IRangesSetter>(*setter));

    auto identity = query<IUnknown>(*setter);
    EXPECT_EQ(identity.get(), setter.get());
    setter.reset();
    EXPECT_TRUE(module_lock::is_held());
    identity.reset();
    EXPECT_FALSE(module_lock::is_held());
}

TEST(setters, store_exactly_what_the_host_delivers) {
    std::string text = "old";
    CStringSetter text_setter(&text);
    text_setter.SetString(3, "a\0bc");
    EXPECT_EQ(text, "a\0b"s);
    text_setter.SetString(0, nullptr);
    EXPECT_EQ(text, "");

    std::vector<std::string> texts{"old"};
    const STRING_ARRAY_EX list({"ab"s, ""s});
    CStringArraySetter(&texts).SetStrings(list.count, list.items);
    EXPECT_THAT(texts, testing::ElementsAre("ab", ""));

    const std::vector<range> unsorted = ranges("30-40 0-10");
    range_queue set = queue("1-2");
    CRangesSetter ranges_setter(&set);
    ranges_setter.SetRanges(2, unsorted.data());
    EXPECT_EQ(set.ranges(), unsorted);
    ranges_setter.SetRanges(0, nullptr);
    EXPECT_TRUE(set.empty());

    std::vector<correct_process_info> records;
    const auto info_setter = create_correct_info_setter(&records);
    info_setter->SetCorrectProcessInfo(2, "idle", to_range_array(unsorted));
    info_setter->SetCorrectProcessInfo(0, nullptr, {});
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].res_id, "id");
    EXPECT_EQ(records[0].ranges.ranges(), unsorted);
}

TEST(setters, one_that_the_host_keeps_is_a_broken_invariant) {
    std::string text;
    EXPECT_BROKEN_INVARIANT(CStringSetter(&text).AddRef(),
                            "Keeping a reference to a setter after the call that it was passed to: CStringSetter@");
}

TEST(setters, refuse_a_null_array_with_a_count_and_keep_their_target) {
    std::string text = "old";
    std::vector<std::string> texts{"old"};
    range_queue set = queue("1-2");
    std::vector<correct_process_info> records;
    const auto info_setter = create_correct_info_setter(&records);
    string_ref hollow[2] = {{"a", 1}, {}};
    hollow[1].chars = nullptr; // an item whose characters are missing
    hollow[1].length = 4;
    const range one_range{0, 1};
    const std::pair<std::string_view, std::function<HRESULT()>> calls[] = {
        {"SetString", [&] { return CStringSetter(&text).SetString(3, nullptr); }},
        {"SetStrings", [&] { return CStringArraySetter(&texts).SetStrings(2, nullptr); }},
        {"SetStrings of a hollow item", [&] { return CStringArraySetter(&texts).SetStrings(2, hollow); }},
        {"SetRanges", [&] { return CRangesSetter(&set).SetRanges(3, nullptr); }},
        {"SetCorrectProcessInfo's name",
         [&] {
             return info_setter->SetCorrectProcessInfo(2, nullptr, {1, &one_range});
         }},
        {"SetCorrectProcessInfo's ranges",
         [&] {
             return info_setter->SetCorrectProcessInfo(2, "id", {3, nullptr});
         }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), E_INVALIDARG) << name;
    EXPECT_EQ(text, "old");
    EXPECT_THAT(texts, testing::ElementsAre("old"));
    EXPECT_EQ(set, queue("1-2"));
    EXPECT_TRUE(records.empty());
}

TEST(interface_module_name, names_the_implementing_module_and_survives_a_wild_pointer) {
    std::string text;
    const CStringSetter setter(&text);
    EXPECT_EQ(interface_module_name(&setter), module_base_name());
    EXPECT_EQ(interface_module_name(nullptr), "");
    EXPECT_EQ(interface_module_name(reinterpret_cast<const IUnknown*>(16)), "");
}

} // namespace
} // namespace rangeherd::test
