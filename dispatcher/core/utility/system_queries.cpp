#include "dispatcher/core/utility/system_queries.h"

#include "dispatcher/core/base/log.h"
#include "dispatcher/core/base/values.h"
#include "platform/module.h"
#include "platform/system_error.h"

#include <cstdio>
#include <tuple>

namespace rangeherd {
namespace {

constexpr const logger& log = logs::utility;

constexpr u16 simplified_chinese = 2052;
constexpr u16 us_english = 1033;

std::string numbered_language_text(u16 language) {
    std::array<char, sizeof "LANGffff"> text{};
    std::snprintf(text.data(), text.size(), "LANG%x", language);
    return text.data();
}

} // namespace

std::optional<platform::security_descriptor> make_open_security_descriptor() {
    return platform::descriptor_open_to_everyone();
}

platform::security_attributes make_security_attributes(platform::security_descriptor* descriptor) {
    return {.length = sizeof(platform::security_attributes), .descriptor = descriptor, .inherit_handle = 0};
}

bool is_service_database_lockable() { return platform::may_lock_service_database(); }

bool get_user_name(user_info& user) {
    const std::optional<std::string> name = platform::user_name();
    if (!name) {
        const u32 error = platform::last_error();
        LOG_WARN(log, "Call GetUserName failed: ", error);
        return false;
    }
    user = {*name, {}};
    return true;
}

network_type network_type_of(const platform::interface_list& interfaces) {
    using outcome = platform::interface_list::outcome;
    if (interfaces.result != outcome::listed) {
        LOG_ERROR(log, interfaces.result == outcome::no_socket ? "Call WSASocket failed: " : "Call WSAIoctl failed: ",
                  interfaces.error);
        return network_type::unknown;
    }

    const auto& kinds = interfaces.kinds;
    const auto ethernet = std::count(kinds.begin(), kinds.end(), platform::interface_kind::ethernet);
    const auto ppp = std::count(kinds.begin(), kinds.end(), platform::interface_kind::point_to_point);
    LOG_DEBUG(log, "Total ", kinds.size(), " Interfaces with Ehthernet(", ethernet, ") PPP(", ppp, ")");

    if (ethernet > 0) return ppp > 0 ? network_type::ethernet_and_ppp : network_type::ethernet;
    return ppp > 0 ? network_type::ppp : network_type::unknown;
}

network_type get_network_type() { return network_type_of(platform::list_interfaces()); }

std::string language_text(u16 language) {
    if (language == simplified_chinese) return "CHN_PRC";
    if (language == us_english) return "EN_US";
    return numbered_language_text(language);
}

std::string get_system_language() { return language_text(platform::system_language()); }

std::string get_ui_language() { return numbered_language_text(platform::ui_language()); }

std::string get_screen_size_text() {
    const platform::screen_size screen = platform::primary_screen_size();
    return concat(screen.width, "*", screen.height);
}

bool get_system_info(system_info& system) {
    system = {get_network_type(), get_system_language(), get_screen_size_text(), {}};
    return true;
}

bool get_memory_info(memory_info& memory) {
    const u64 bytes = platform::physical_memory_bytes();
    memory = {static_cast<u32>(bytes / MiB), concat("PM", bytes)};
    return true;
}

os_kind os_kind_of(const platform::windows_version& version) {
    const auto is = [&version](u32 major_number, u32 minor_number) {
        return version.major_number == major_number && version.minor_number == minor_number;
    };
    if (is(4, 0) && version.platform_id == platform::windows_version::platform_9x) return os_kind::windows_95;
    if (is(4, 0) && version.platform_id == platform::windows_version::platform_nt) return os_kind::windows_nt4;
    if (is(4, 10)) return os_kind::windows_98;
    if (is(4, 90)) return os_kind::windows_me;
    if (is(5, 0)) return os_kind::windows_2000;
    if (is(5, 1)) return os_kind::windows_xp;
    if (is(5, 2)) return os_kind::windows_2003;
    return version.major_number == 6 ? os_kind::windows_nt6 : os_kind::unknown;
}

bool get_os_version(os_info& os) {
    const std::optional<platform::windows_version> version = platform::running_windows_version();
    if (!version) {
        const u32 error = platform::last_error();
        LOG_WARN(log, "Call GetVersionEx error: ", error);
        return false;
    }
    os = {
        os_kind_of(*version), version->service_pack,
        concat("M", version->major_number, "m", version->minor_number, "B", version->build, "P", version->platform_id)};
    return true;
}

bool get_file_version(const char* file, u16* a, u16* b, u16* c, u16* d) {
    const std::optional<platform::file_version> version = platform::version_of_file(file);
    if (!version) return false;
    std::tie(*a, *b, *c, *d) = std::tuple_cat(*version);
    return true;
}

std::string file_version_text(const char* file) {
    const std::optional<platform::file_version> version = platform::version_of_file(file);
    if (!version) return {};
    const auto [a, b, c, d] = *version;
    return concat(a, ".", b, ".", c, ".", d);
}

std::string wendlebox_version_text() {
    const std::string library = platform::loaded_module_path("wendlebox.dll");
    return file_version_text((library.empty() ? platform::program_path() : library).c_str());
}

} // namespace rangeherd
