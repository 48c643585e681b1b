// The text forms of identifiers and addresses.
#pragma once

#include "platform/network.h"

#include <rangeherd/com.h>

namespace rangeherd {

inline constexpr u32 id20_size = 20;

// 40 hexadecimal digits.
std::string id20_to_hex(const u8* id);
std::string id20_to_hex_lower(const u8* id);

// Empty unless `id` holds exactly 20 bytes.
std::string id20_string_to_hex(std::string_view id);

// Fills 20 bytes. A character that is no digit counts 0, and so does what a short text lacks.
void hex_to_id20(const char* text, u8* id);

// The registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". Any other text gives false and leaves `iid` alone.
std::string iid_to_text(const IID& iid);
bool text_to_iid(std::string_view text, IID& iid);

// IPv4 addresses are in network byte order. A bad text gives all ones.
std::string ip_to_text(u32 address);
u32 text_to_ip(const std::string& text);

std::string sockaddr_ip_to_text(const sockaddr_in& address);
std::string sockaddr_port_to_text(const sockaddr_in& address);
std::string sockaddr_to_text(const sockaddr_in& address);

} // namespace rangeherd
