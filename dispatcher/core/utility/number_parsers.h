// Decimal texts as numbers. A "long" has 32 bits on every platform.
#pragma once

#include <rangeherd/types.h>

#include <stdexcept>

namespace rangeherd {

// Unchecked: the number that the text begins with, or 0. One that does not fit gives the nearest that does.
i32 string_to_long(const std::string& text);
i64 string_to_int64(const std::string& text);

// What the parsers below throw for a text that is empty, holds anything but the number, or is out of range.
struct parse_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Leading blanks and digits, with a "-" between them for the signed one.
i64 parse_int64(const std::string& text);
u64 parse_uint64(const std::string& text);

// As the C library reads numbers: any leading white space and either sign. A "-" negates an unsigned number too.
i32 parse_long(const std::string& text);
u32 parse_ulong(const std::string& text);
std::int8_t parse_int8(const std::string& text);
std::int16_t parse_int16(const std::string& text);
u8 parse_uint8(const std::string& text);
u16 parse_uint16(const std::string& text);

} // namespace rangeherd
