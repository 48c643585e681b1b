#include "dispatcher/core/utility/identifiers.h"

#include "dispatcher/core/base/text.h"
#include "dispatcher/core/utility/codecs.h"

#include <bit>

namespace rangeherd {

std::string id20_to_hex(const u8* id) { return bytes_to_hex(id, id20_size); }

std::string id20_to_hex_lower(const u8* id) { return to_lower(id20_to_hex(id)); }

std::string id20_string_to_hex(std::string_view id) {
    return id.size() == id20_size ? id20_to_hex(reinterpret_cast<const u8*>(id.data())) : std::string();
}

void hex_to_id20(const char* text, u8* id) {
    const auto next_digit = [&text] { return *text != '\0' ? hex_digit_value(*text++) : 0; };
    for (u32 i = 0; i < id20_size; ++i) {
        const int high = next_digit();
        id[i] = static_cast<u8>(high << 4 | next_digit());
    }
}

std::string iid_to_text(const IID& iid) {
    const auto u16_to_hex = [](u16 number) { return u32_to_hex(number).substr(4); };
    return concat("{", u32_to_hex(iid.data1), "-", u16_to_hex(iid.data2), "-", u16_to_hex(iid.data3), "-",
                  bytes_to_hex(iid.data4.data(), 2), "-", bytes_to_hex(iid.data4.data() + 2, 6), "}");
}

bool text_to_iid(std::string_view text, IID& iid) {
    constexpr std::size_t registry_form_length = 38;
    if (text.size() != registry_form_length) return false;

    // `make_guid` checks nothing, but only a sound text survives the way back.
    const std::string upper = to_upper(text);
    const IID parsed = make_guid(upper);
    if (iid_to_text(parsed) != upper) return false;
    iid = parsed;
    return true;
}

std::string ip_to_text(u32 address) {
    const auto bytes = std::bit_cast<std::array<u8, 4>>(address);
    return concat(bytes[0], ".", bytes[1], ".", bytes[2], ".", bytes[3]);
}

u32 text_to_ip(const std::string& text) { return platform::parse_ipv4(text.c_str()); }

std::string sockaddr_ip_to_text(const sockaddr_in& address) {
    return ip_to_text(platform::endpoint_of(address).address);
}

std::string sockaddr_port_to_text(const sockaddr_in& address) {
    return num_to_str(platform::endpoint_of(address).port);
}

std::string sockaddr_to_text(const sockaddr_in& address) {
    return concat(sockaddr_ip_to_text(address), " : ", sockaddr_port_to_text(address));
}

} // namespace rangeherd
