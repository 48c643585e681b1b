#include "platform/system_info.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace rangeherd::platform {
namespace {

constexpr u16 invariant_language = 0x007F;

constexpr std::pair<std::string_view, u16> language_numbers[] = {
    {"C", invariant_language}, {"POSIX", invariant_language},
    {"ar_SA", 0x0401},         {"de_DE", 0x0407},
    {"en_AU", 0x0C09},         {"en_CA", 0x1009},
    {"en_GB", 0x0809},         {"en_US", 0x0409},
    {"es_ES", 0x0C0A},         {"fr_FR", 0x040C},
    {"it_IT", 0x0410},         {"ja_JP", 0x0411},
    {"ko_KR", 0x0412},         {"nl_NL", 0x0413},
    {"pl_PL", 0x0415},         {"pt_BR", 0x0416},
    {"pt_PT", 0x0816},         {"ru_RU", 0x0419},
    {"tr_TR", 0x041F},         {"zh_CN", 0x0804},
    {"zh_HK", 0x0C04},         {"zh_SG", 0x1004},
    {"zh_TW", 0x0404},
};

// The environment is read directly, because the process's locale is the host's to set.
u16 language_of(const char* category) {
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;

        const std::string_view locale = value;
        for (const auto& [name, number] : language_numbers) {
            if (name == locale.substr(0, locale.find_first_of(".@"))) return number;
        }
        return 0;
    }
    return invariant_language;
}

std::nullopt_t failure(int error) {
    errno = error;
    return std::nullopt;
}

} // namespace

std::optional<std::string> user_name() {
    std::array<char, 4096> texts{};
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwuid_r(geteuid(), &entry, texts.data(), texts.size(), &found);
    if (found == nullptr) return failure(error != 0 ? error : ENOENT);
    return found->pw_name;
}

u16 system_language() { return language_of("LC_CTYPE"); }
u16 ui_language() { return language_of("LC_MESSAGES"); }

screen_size primary_screen_size() { return {}; }

u64 physical_memory_bytes() {
    return static_cast<u64>(sysconf(_SC_PHYS_PAGES)) * static_cast<u64>(sysconf(_SC_PAGESIZE));
}

std::optional<windows_version> running_windows_version() { return failure(ENOTSUP); }

std::optional<file_version> version_of_file(const char* /*path*/) { return failure(ENOTSUP); }

} // namespace rangeherd::platform
