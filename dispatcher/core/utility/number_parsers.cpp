#include "dispatcher/core/utility/number_parsers.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

namespace rangeherd {
namespace {

constexpr int decimal = 10;
constexpr std::size_t max_message_length = 127;

constexpr std::string_view is_empty = "[%s] is an empty std::string.";
constexpr std::string_view is_not_numeric = "[%s] includes non-numberic character.";
constexpr std::string_view overflowed = "[%s] overflowed.";
constexpr std::string_view overflowed_narrow_type = " [%s] overflowed.";

[[noreturn]] void refuse(const std::string& text, std::string_view pattern) {
    constexpr std::string_view place = "%s";
    std::string message(pattern);
    message.replace(message.find(place), place.size(), text);
    throw parse_error(message.substr(0, max_message_length));
}

template <class Number>
Number parse_digits(const std::string& text) {
    if (text.empty()) refuse(text, is_empty);
    const char* begin = text.data() + std::min(text.find_first_not_of(' '), text.size());
    const char* end = text.data() + text.size();

    Number number = 0;
    const auto [rest, error] = std::from_chars(begin, end, number);
    if (error == std::errc::result_out_of_range) refuse(text, overflowed);
    if (error != std::errc() || rest != end) refuse(text, is_not_numeric);
    return number;
}

// The 64-bit conversion with bounds of our own, as the width of `strtol` differs between the platforms.
i64 parse_between(const std::string& text, i64 min, i64 max) {
    if (text.empty()) refuse(text, is_empty);
    char* rest = nullptr;
    const i64 number = std::strtoll(text.c_str(), &rest, decimal);
    if (number < min || number > max) refuse(text, overflowed);
    if (rest != text.data() + text.size()) refuse(text, is_not_numeric);
    return number;
}

template <class Narrow>
Narrow narrowed(i64 number, const std::string& text) {
    if (!std::in_range<Narrow>(number)) refuse(text, overflowed_narrow_type);
    return static_cast<Narrow>(number);
}

} // namespace

i32 string_to_long(const std::string& text) {
    return static_cast<i32>(std::clamp<i64>(string_to_int64(text), INT32_MIN, INT32_MAX));
}

i64 string_to_int64(const std::string& text) { return std::strtoll(text.c_str(), nullptr, decimal); }

i64 parse_int64(const std::string& text) { return parse_digits<i64>(text); }
u64 parse_uint64(const std::string& text) { return parse_digits<u64>(text); }

i32 parse_long(const std::string& text) { return static_cast<i32>(parse_between(text, INT32_MIN, INT32_MAX)); }
u32 parse_ulong(const std::string& text) { return static_cast<u32>(parse_between(text, -i64{UINT32_MAX}, UINT32_MAX)); }

std::int8_t parse_int8(const std::string& text) { return narrowed<std::int8_t>(parse_long(text), text); }
std::int16_t parse_int16(const std::string& text) { return narrowed<std::int16_t>(parse_long(text), text); }
u8 parse_uint8(const std::string& text) { return narrowed<u8>(parse_ulong(text), text); }
u16 parse_uint16(const std::string& text) { return narrowed<u16>(parse_ulong(text), text); }

} // namespace rangeherd
