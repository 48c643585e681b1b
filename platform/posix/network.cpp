#include "platform/network.h"

#include "platform/system_error.h"

#include <arpa/inet.h>
#include <array>
#include <net/if.h>
#include <span>
#include <sys/ioctl.h>
#include <unistd.h>

namespace rangeherd::platform {
namespace {

using outcome = interface_list::outcome;

interface_kind kind_of(int flags) {
    if ((flags & IFF_LOOPBACK) != 0) return interface_kind::loopback;
    return (flags & IFF_POINTOPOINT) != 0 ? interface_kind::point_to_point : interface_kind::ethernet;
}

interface_list ask_for_interfaces(int probe) {
    std::array<ifreq, interface_list::capacity> entries{};
    ifconf request{};
    request.ifc_len = sizeof entries;
    request.ifc_req = entries.data();
    if (ioctl(probe, SIOCGIFCONF, &request) != 0) return {outcome::query_failed, last_error(), {}};

    interface_list list;
    for (ifreq& entry : std::span(entries).first(static_cast<std::size_t>(request.ifc_len) / sizeof(ifreq))) {
        if (ioctl(probe, SIOCGIFFLAGS, &entry) == 0) list.kinds.push_back(kind_of(entry.ifr_flags));
    }
    return list;
}

} // namespace

u32 parse_ipv4(const char* text) { return inet_addr(text); }

ipv4_endpoint endpoint_of(const sockaddr_in& address) { return {address.sin_addr.s_addr, ntohs(address.sin_port)}; }

interface_list list_interfaces() {
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return {outcome::no_socket, last_error(), {}};
    interface_list list = ask_for_interfaces(probe);
    close(probe);
    return list;
}

} // namespace rangeherd::platform
