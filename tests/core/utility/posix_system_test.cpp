#include "dispatcher/core/utility/folders.h"
#include "dispatcher/core/utility/system_queries.h"
#include "tests/support/log_capture.h"
#include "tests/support/scratch_folder.h"

#include <pwd.h>
#include <unistd.h>

namespace rangeherd {
namespace {

class scoped_variable {
public:
    scoped_variable(const char* name, const std::string& value) : _name(name) {
        if (const char* before = std::getenv(name)) _before = before;
        setenv(name, value.c_str(), 1);
    }
    ~scoped_variable() { _before ? setenv(_name, _before->c_str(), 1) : unsetenv(_name); }

private:
    const char* _name;
    std::optional<std::string> _before;
};

TEST(posix_system, the_user_is_the_one_of_the_process) {
    const passwd* entry = getpwuid(geteuid());
    user_info user;
    EXPECT_EQ(get_user_name(user), entry != nullptr);
    EXPECT_EQ(user.name, entry != nullptr ? entry->pw_name : "");
}

TEST(posix_system, the_languages_follow_the_locale_variables) {
    const scoped_variable all("LC_ALL", ""), characters("LC_CTYPE", ""), general("LANG", "zh_CN.GBK");
    const scoped_variable messages("LC_MESSAGES", "ja_JP.UTF-8");
    EXPECT_EQ(get_system_language(), "CHN_PRC");
    EXPECT_EQ(get_ui_language(), "LANG411");

    const scoped_variable overriding("LC_ALL", "xx_YY");
    EXPECT_EQ(get_ui_language(), "LANG0");
}

TEST(posix_system, what_only_windows_has_is_answered_as_unknown) {
    test::log_capture log;
    os_info os;
    EXPECT_FALSE(get_os_version(os));
    EXPECT_TRUE(log.contains(concat("Call GetVersionEx error: ", ENOTSUP)));

    EXPECT_FALSE(make_open_security_descriptor());
    EXPECT_FALSE(is_service_database_lockable());
    EXPECT_EQ(wendlebox_version_text(), "");
    EXPECT_EQ(get_screen_size_text(), "0*0");
}

TEST(posix_system, the_data_folders_are_made_only_on_request) {
    const test::scratch_folder folder;
    const scoped_variable temp("TMPDIR", folder.path());
    const std::string expected = folder.path() + "/Skarnel Network/Quarrow/";

    EXPECT_EQ(temp_data_folder(0), expected);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_EQ(temp_data_folder(1), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    EXPECT_EQ(common_data_folder(0), "/var/lib/Skarnel Network/Quarrow/");
}

} // namespace
} // namespace rangeherd
