#pragma once

#include <rangeherd/types.h>

#include <vector>

struct sockaddr_in;

namespace rangeherd::platform {

// In network byte order; all ones for a text that is no IPv4 address.
u32 parse_ipv4(const char* text);

struct ipv4_endpoint {
    u32 address; // network byte order
    u16 port;    // host byte order
};

ipv4_endpoint endpoint_of(const sockaddr_in& address);

enum class interface_kind { loopback, point_to_point, ethernet };

struct interface_list {
    static constexpr std::size_t capacity = 20;

    enum class outcome { listed, no_socket, query_failed };

    outcome result = outcome::listed;
    u32 error = 0;
    std::vector<interface_kind> kinds;
};

// The interfaces that have an IPv4 address.
interface_list list_interfaces();

} // namespace rangeherd::platform
