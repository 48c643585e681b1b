// The system queries as Windows answers them.
#include "dispatcher/core/base/text.h"
#include "dispatcher/core/utility/folders.h"
#include "dispatcher/core/utility/system_queries.h"
#include "platform/module.h"
#include "tests/support/scratch_folder.h"

#include <windows.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <gmock/gmock.h>

namespace rangeherd {
namespace {

TEST(windows_system, the_open_descriptor_lets_everyone_use_an_object_but_nobody_else_control_it) {
    platform::security_descriptor descriptor = make_open_security_descriptor().value();
    BOOL is_present = FALSE, is_default = TRUE;
    ACL* list = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(&descriptor, &is_present, &list, &is_default));
    ASSERT_TRUE(is_present && list != nullptr);
    ASSERT_EQ(list->AceCount, 1U);
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(list, 0, &entry));
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Mask & (GENERIC_ALL | WRITE_DAC | WRITE_OWNER | DELETE), 0U);
    EXPECT_NE(allowed->Mask & GENERIC_WRITE, 0U);
    std::array<BYTE, SECURITY_MAX_SID_SIZE> everyone{};
    DWORD size = everyone.size();
    ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyone.data(), &size));
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), everyone.data()));

    auto attributes = std::bit_cast<SECURITY_ATTRIBUTES>(make_security_attributes(&descriptor));
    EXPECT_EQ(attributes.nLength, 12U);
    HANDLE event = CreateEventA(&attributes, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    DWORD flags = HANDLE_FLAG_INHERIT;
    EXPECT_TRUE(GetHandleInformation(event, &flags));
    EXPECT_EQ(flags, 0U);
    CloseHandle(event);
}

TEST(windows_system, the_service_database_counts_as_lockable_while_another_holds_it) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_LOCK);
    EXPECT_EQ(is_service_database_lockable(), manager != nullptr);
    if (manager == nullptr) return;

    SC_LOCK lock = LockServiceDatabase(manager);
    EXPECT_NE(lock, nullptr) << "the query must have given the lock back";
    EXPECT_TRUE(is_service_database_lockable());
    UnlockServiceDatabase(lock);
    CloseServiceHandle(manager);
}

TEST(windows_system, the_queries_answer_from_the_system) {
    user_info user;
    EXPECT_TRUE(get_user_name(user));
    EXPECT_EQ(user.name, std::getenv("USERNAME"));

    const DWORD version = GetVersion();
    os_info os;
    EXPECT_TRUE(get_os_version(os));
    EXPECT_EQ(os.version_text, concat("M", LOBYTE(version), "m", HIBYTE(version), "B", HIWORD(version), "P2"));

    system_info system;
    EXPECT_TRUE(get_system_info(system));
    EXPECT_EQ(system.language, language_text(LANGIDFROMLCID(GetSystemDefaultLCID())));
    EXPECT_EQ(system.screen_size, concat(GetSystemMetrics(SM_CXSCREEN), "*", GetSystemMetrics(SM_CYSCREEN)));
}

TEST(windows_system, a_version_comes_from_the_resource_of_the_file) {
    std::array<u16, 4> words{};
    EXPECT_TRUE(get_file_version(exe_file_name().c_str(), &words[0], &words[1], &words[2], &words[3]));
    EXPECT_THAT(words, testing::ElementsAre(1, 20, 300, 40000));
    EXPECT_EQ(file_version_text("no-such-file.dll"), "");
}

TEST(windows_system, the_data_library_gives_its_version_once_it_is_loaded) {
    EXPECT_EQ(wendlebox_version_text(), "1.20.300.40000");

    const test::scratch_folder folder;
    const std::string versioned = platform::loaded_module_path("libwinpthread-1.dll");
    ASSERT_TRUE(CopyFileA(versioned.c_str(), folder.path_of("wendlebox.dll").c_str(), TRUE));
    platform::module_handle library = platform::load_module(folder.path_of("wendlebox.dll").c_str());
    EXPECT_EQ(wendlebox_version_text(), file_version_text(versioned.c_str()));
    platform::unload_module(library);
}

TEST(windows_system, the_data_folders_are_made_on_request) {
    const std::string tail = "\\Skarnel Network\\Quarrow\\";
    EXPECT_EQ(common_data_folder(0), std::getenv("ProgramData") + tail);

    const std::string folder = temp_data_folder(0);
    EXPECT_EQ(folder, std::getenv("TMP") + tail);
    RemoveDirectoryA(folder.c_str());
    temp_data_folder(1);
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
}

} // namespace
} // namespace rangeherd
