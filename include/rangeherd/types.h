// The plain values that cross the boundary between an engine and the module.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rangeherd {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// As a length: to the end of the file. Also the end of such a range.
inline constexpr u64 length_to_end = ~u64{0};

// A run of bytes of the task's file. The default is the whole file.
struct range {
    u64 pos = 0;
    u64 length = length_to_end;

    static constexpr range between(u64 begin, u64 end) { return {begin, end - begin}; }

    constexpr u64 end() const { return length == length_to_end ? length_to_end : pos + length; }
    constexpr bool empty() const { return length == 0; }

    // Told by the end: a range cut from an open one holds `length_to_end - pos` as its length.
    constexpr bool is_open() const { return end() == length_to_end; }

    constexpr bool contains(const range& other) const { return other.pos >= pos && other.end() <= end(); }

    // Ranges that only touch do not overlap.
    constexpr bool overlaps(const range& other) const { return other.pos < end() && pos < other.end(); }

    // Drops the first `n` bytes; the end stays where it is.
    constexpr void advance(u64 n) {
        pos += n;
        if (length != length_to_end) length -= n;
    }

    std::string to_string() const {
        return "[" + std::to_string(pos) + ", " + std::to_string(length) + ", " + std::to_string(end()) + ") ";
    }

    friend constexpr bool operator==(const range&, const range&) = default;
};
static_assert(sizeof(range) == 16);

// A borrowed list of ranges, valid for the call that it is passed to.
struct range_array {
    u32 count = 0;
    const range* items = nullptr;

    constexpr const range* begin() const { return items; }
    constexpr const range* end() const { return items + count; }
};

// A borrowed narrow string. `chars` is never null and need not be terminated.
struct string_ref {
    u32 length = 0;
    const char* chars = "";

    constexpr string_ref() = default;
    constexpr string_ref(const char* text, u32 size) : length(size), chars(size != 0 ? text : "") {}
    constexpr string_ref(std::string_view text) : string_ref(text.data(), static_cast<u32>(text.size())) {}
    constexpr string_ref(const char* text) : string_ref(std::string_view(text != nullptr ? text : "")) {}
    string_ref(const std::string& text) : string_ref(std::string_view(text)) {}

    constexpr std::string_view view() const { return {chars, length}; }
};

} // namespace rangeherd
