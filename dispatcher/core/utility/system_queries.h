// What the system says about itself. One that has no counterpart for a query gives its failure or unknown answer.
#pragma once

#include "platform/network.h"
#include "platform/security.h"
#include "platform/system_info.h"

namespace rangeherd {

// Grants every user full access to an object that is made with it.
std::optional<platform::security_descriptor> make_open_security_descriptor();

// Handles made with these are not inherited.
platform::security_attributes make_security_attributes(platform::security_descriptor* descriptor);

bool is_service_database_lockable();

struct user_info {
    std::string name;
    std::string reserved;
};
bool get_user_name(user_info& user);

enum class network_type : i32 { unknown = -1, ethernet = 0, ethernet_and_ppp = 1, ppp = 2 };
network_type network_type_of(const platform::interface_list& interfaces);
network_type get_network_type();

// "CHN_PRC", "EN_US", or "LANG" and the language number in hexadecimal. The second has the last form only.
std::string language_text(u16 language);
std::string get_system_language();
std::string get_ui_language();

// As in "1024*768".
std::string get_screen_size_text();

struct system_info {
    network_type network = network_type::unknown;
    std::string language;
    std::string screen_size;
    std::string reserved;
};
bool get_system_info(system_info& system);

struct memory_info {
    u32 total_mib = 0;
    std::string total_text; // "PM" and the number of bytes
};
bool get_memory_info(memory_info& memory);

enum class os_kind : i32 {
    unknown = -1,
    windows_95,
    windows_98,
    windows_me,
    windows_nt4,
    windows_2000,
    windows_xp,
    windows_2003,
    windows_nt6,
};
os_kind os_kind_of(const platform::windows_version& version);

struct os_info {
    os_kind kind = os_kind::unknown;
    std::string service_pack;
    std::string version_text; // as in "M5m1B2600P2"
};
bool get_os_version(os_info& os);

// The four words of a file's version, the most significant first. False or empty when it has none.
bool get_file_version(const char* file, u16* a, u16* b, u16* c, u16* d);
std::string file_version_text(const char* file);

// That of the program when the host's data library is not loaded.
std::string wendlebox_version_text();

} // namespace rangeherd
