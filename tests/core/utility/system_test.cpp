// What holds on every platform. posix_system_test.cpp and windows_system_test.cpp have the answers that differ.
#include "dispatcher/core/utility/folders.h"
#include "dispatcher/core/utility/system_queries.h"
#include "platform/path.h"
#include "tests/support/log_capture.h"
#include "tests/support/scratch_folder.h"

#include <gmock/gmock.h>

namespace rangeherd {
namespace {

using platform::interface_list;

const std::string separator{platform::path_separator};

TEST(system_queries, the_network_type_ignores_loopback) {
    using enum platform::interface_kind;
    const std::pair<std::vector<platform::interface_kind>, i32> networks[] = {
        {{loopback}, -1},
        {{loopback, ethernet}, 0},
        {{point_to_point}, 2},
        {{ethernet, loopback, point_to_point, ethernet}, 1},
    };
    test::log_capture log;
    for (const auto& [kinds, type] : networks) EXPECT_EQ(static_cast<i32>(network_type_of({.kinds = kinds})), type);
    EXPECT_TRUE(log.contains("Total 4 Interfaces with Ehthernet(2) PPP(1)"));

    EXPECT_EQ(network_type_of({interface_list::outcome::query_failed, 10014, {}}), network_type::unknown);
    EXPECT_TRUE(log.contains("Call WSAIoctl failed: 10014"));
}

TEST(system_queries, windows_versions_have_their_kind_codes) {
    const std::pair<platform::windows_version, i32> versions[] = {
        {{4, 0, 0, 1}, 0}, {{4, 10, 0, 1}, 1}, {{4, 90, 0, 1}, 2}, {{4, 0, 0, 2}, 3},  {{5, 0, 0, 2}, 4},
        {{5, 1, 0, 2}, 5}, {{5, 2, 0, 2}, 6},  {{6, 3, 0, 2}, 7},  {{4, 0, 0, 0}, -1}, {{10, 0, 0, 2}, -1},
    };
    for (const auto& [version, kind] : versions) EXPECT_EQ(static_cast<i32>(os_kind_of(version)), kind);
}

TEST(system_queries, two_languages_have_names) {
    EXPECT_EQ(language_text(2052), "CHN_PRC");
    EXPECT_EQ(language_text(1033), "EN_US");
    EXPECT_EQ(language_text(1036), "LANG40c");
}

TEST(system_queries, this_machine_has_memory_and_a_loopback_interface) {
    memory_info memory;
    ASSERT_TRUE(get_memory_info(memory));
    EXPECT_GT(memory.total_mib, 64U);
    EXPECT_EQ(std::stoull(memory.total_text.substr(2)) >> 20, memory.total_mib);

    EXPECT_THAT(platform::list_interfaces().kinds, testing::Contains(platform::interface_kind::loopback));
}

TEST(folders, a_path_is_cut_after_its_last_separator) {
    EXPECT_EQ(directory_of(("a" + separator + "b" + separator + "c.txt").c_str()), "a" + separator + "b" + separator);
    EXPECT_EQ(directory_of("c.txt"), "");

    EXPECT_THAT(exe_base_name(), testing::StartsWith("utility_test"));
    EXPECT_TRUE(std::filesystem::exists(exe_directory() + exe_base_name()));
    EXPECT_EQ(module_directory(), exe_directory()) << "here the module is linked into the program";
}

TEST(folders, the_current_directory_changes_only_to_one_that_exists) {
    const test::scratch_folder folder;
    const std::string before = get_current_directory();

    EXPECT_TRUE(set_current_directory(folder.path().c_str()));
    EXPECT_FALSE(set_current_directory("missing"));
    EXPECT_FALSE(set_current_directory(""));
    EXPECT_EQ(get_current_directory(), folder.path());
    EXPECT_TRUE(set_current_directory(before.c_str()));
}

} // namespace
} // namespace rangeherd
