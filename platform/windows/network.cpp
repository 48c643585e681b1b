#include "platform/network.h"

#include <winsock2.h>

#include <array>
#include <span>
#include <ws2tcpip.h>

namespace rangeherd::platform {
namespace {

using outcome = interface_list::outcome;

interface_list failure(outcome how) { return {how, static_cast<u32>(WSAGetLastError()), {}}; }

interface_kind kind_of(u_long flags) {
    if ((flags & IFF_LOOPBACK) != 0) return interface_kind::loopback;
    return (flags & IFF_POINTTOPOINT) != 0 ? interface_kind::point_to_point : interface_kind::ethernet;
}

interface_list ask_for_interfaces(SOCKET probe) {
    std::array<INTERFACE_INFO, interface_list::capacity> entries{};
    DWORD bytes = 0;
    if (WSAIoctl(probe, SIO_GET_INTERFACE_LIST, nullptr, 0, entries.data(), sizeof entries, &bytes, nullptr, nullptr))
        return failure(outcome::query_failed);

    interface_list list;
    for (const INTERFACE_INFO& entry : std::span(entries).first(bytes / sizeof(INTERFACE_INFO)))
        list.kinds.push_back(kind_of(entry.iiFlags));
    return list;
}

interface_list ask_through_new_socket() {
    const SOCKET probe = WSASocketW(AF_INET, SOCK_DGRAM, 0, nullptr, 0, 0);
    if (probe == INVALID_SOCKET) return failure(outcome::no_socket);
    interface_list list = ask_for_interfaces(probe);
    closesocket(probe);
    return list;
}

} // namespace

u32 parse_ipv4(const char* text) { return inet_addr(text); }

ipv4_endpoint endpoint_of(const sockaddr_in& address) { return {address.sin_addr.s_addr, ntohs(address.sin_port)}; }

interface_list list_interfaces() {
    // Start-ups are counted, so this leaves the host's own alone.
    WSADATA ignored{};
    if (const int error = WSAStartup(MAKEWORD(2, 2), &ignored))
        return {outcome::no_socket, static_cast<u32>(error), {}};
    interface_list list = ask_through_new_socket();
    WSACleanup();
    return list;
}

} // namespace rangeherd::platform
