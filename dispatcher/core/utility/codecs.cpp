#include "dispatcher/core/utility/codecs.h"

#include "dispatcher/core/base/log.h"

#include <algorithm>
#include <span>

namespace rangeherd {
namespace {

constexpr std::string_view base32_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr char base64_padding = base64_alphabet.back();

// The smallest run of characters that stands for whole bytes.
struct group_shape {
    std::size_t characters;
    std::size_t bytes;
    std::size_t bits_per_character;
};
constexpr group_shape base32_group{8, 5, 5};
constexpr group_shape base64_group{4, 3, 6};

std::string bytes_of(u64 bits, const group_shape& shape) {
    std::string bytes;
    for (std::size_t i = shape.bytes; i-- > 0;) bytes += static_cast<char>(bits >> (8 * i));
    return bytes;
}

} // namespace

std::string bytes_to_hex(const u8* data, u32 size) {
    std::string text;
    for (const u8 byte : std::span(data, size)) text += byte_to_hex(byte);
    return text;
}

bool hex_to_bytes(u8* out, u32 capacity, std::string_view text) {
    const std::size_t size = text.size() / 2;
    if (capacity < size) return false;
    for (std::size_t i = 0; i < size; ++i) {
        const char high = text[2 * i];
        const char low = text[2 * i + 1];
        if (!is_hex_digit(high) || !is_hex_digit(low)) return false;
        out[i] = static_cast<u8>(hex_digit_value(high) << 4 | hex_digit_value(low));
    }
    return true;
}

bool is_hex_digit(char c) { return c == '0' || hex_digit_value(c) != 0; }

u8 hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<u8>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<u8>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<u8>(c - 'A' + 10);
    return 0;
}

std::string base64_encode(std::string_view data) {
    std::string text;
    for (std::size_t at = 0; at < data.size(); at += base64_group.bytes) {
        const std::string_view bytes = data.substr(at, base64_group.bytes);
        u32 bits = 0;
        for (std::size_t i = 0; i < base64_group.bytes; ++i)
            bits = bits << 8 | (i < bytes.size() ? static_cast<u8>(bytes[i]) : 0);

        for (std::size_t i = 0; i < base64_group.characters; ++i) {
            const std::size_t shift = base64_group.bits_per_character * (base64_group.characters - 1 - i);
            text += i <= bytes.size() ? base64_alphabet[bits >> shift & 0x3F] : base64_padding;
        }
    }
    return text;
}

std::string base64_decode(std::string_view text) {
    std::string data;
    for (; text.size() >= base64_group.characters; text.remove_prefix(base64_group.characters)) {
        u64 bits = 0;
        std::size_t size = base64_group.bytes;
        for (const char c : text.substr(0, base64_group.characters)) {
            const std::size_t value = base64_alphabet.find(c);
            const bool is_digit = c != base64_padding && value != std::string_view::npos;
            bits = bits << base64_group.bits_per_character | (is_digit ? value : 0);
            if (c == base64_padding && size > 0) --size;
        }
        data.append(bytes_of(bits, base64_group), 0, size);
    }
    return data;
}

bool base32_decode(std::string_view value_base32, std::string& out) {
    if (value_base32.length() % base32_group.characters != 0) {
        LOG_WARN(logs::utility, "value_base32.length(): ", value_base32.length());
        return false;
    }

    const std::size_t groups = value_base32.length() / base32_group.characters;
    out.resize(groups * base32_group.bytes);
    for (std::size_t group = 0; group < groups; ++group) {
        u64 bits = 0;
        for (const char c : value_base32.substr(group * base32_group.characters, base32_group.characters)) {
            const std::size_t value = base32_alphabet.find(c);
            if (value == std::string_view::npos) {
                LOG_WARN(logs::utility, "invalid value_base32 char: ", std::string_view(&c, 1));
                return false;
            }
            bits = bits << base32_group.bits_per_character | value;
        }
        out.replace(group * base32_group.bytes, base32_group.bytes, bytes_of(bits, base32_group));
    }
    return true;
}

u8 shift_byte(u8 value, u32 n) { return static_cast<u8>(n <= 1 ? 1 : value << std::min<u32>(n - 1, 8)); }

std::string to_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

} // namespace rangeherd
