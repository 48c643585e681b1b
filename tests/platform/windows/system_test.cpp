// What the system layer answers on Windows.
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/windows/registry_script.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <gmock/gmock.h>

namespace rangeherd {
namespace {

TEST(windows_system, the_real_clocks_agree_with_the_c_library) {
    EXPECT_LE(std::abs(platform::time_of_day() - std::time(nullptr)), 2);

    const platform::calendar_time now = platform::local_time();
    std::tm parts{now.second, now.minute, now.hour, now.day, now.month - 1, now.year - 1900, 0, 0, -1};
    EXPECT_LE(std::abs(std::mktime(&parts) - std::time(nullptr)), 2);
}

TEST(windows_system, memory_is_readable_up_to_the_first_closed_page) {
    constexpr std::size_t page = 4096;
    auto* pages = static_cast<char*>(VirtualAlloc(nullptr, 3 * page, MEM_RESERVE, PAGE_NOACCESS));
    VirtualAlloc(pages, page, MEM_COMMIT, PAGE_READWRITE);
    VirtualAlloc(pages + page, page, MEM_COMMIT, PAGE_READONLY);

    EXPECT_TRUE(platform::is_readable(pages, 2 * page));
    EXPECT_FALSE(platform::is_readable(pages + 1, 2 * page));
    EXPECT_EQ(platform::module_holding(pages).path, "");
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST(registry_script, a_quote_in_the_module_path_is_only_text) {
    const auto keys = platform::parse_registry_script(L"HKCR { NoRemove A { B = s '%MODULE%' } }", L"c:\\it's } x");
    ASSERT_TRUE(keys && keys->size() == 2);
    EXPECT_TRUE(keys->front().is_shared);
    EXPECT_EQ(keys->back().path, L"A\\B");
    EXPECT_EQ(keys->back().values.at(0).text, L"c:\\it's } x");
}

TEST(registry_script, a_malformed_script_gives_no_keys) {
    for (const wchar_t* script : {L"", L"HKLM { }", L"HKCR { A {", L"HKCR { A = d 1 }", L"HKCR { A { val B } }"})
        EXPECT_FALSE(platform::parse_registry_script(script, L"")) << script;
}

} // namespace
} // namespace rangeherd
