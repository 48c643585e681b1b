// Bytes as text and back. The alphabets are those of RFC 4648.
#pragma once

#include <rangeherd/types.h>

namespace rangeherd {

// Upper-case digits.
std::string bytes_to_hex(const u8* data, u32 size);

// False when `out` is too small, and at the first pair that is not hexadecimal. A last unpaired character is dropped.
bool hex_to_bytes(u8* out, u32 capacity, std::string_view text);

bool is_hex_digit(char c);

// 0 for a character that is no digit.
u8 hex_digit_value(char c);

std::string base64_encode(std::string_view data);

// Takes any text: an incomplete last group is ignored, and a character outside the alphabet counts as zero bits.
std::string base64_decode(std::string_view text);

// Takes whole groups of eight characters and no padding. After a bad character, `out` holds the groups before it.
bool base32_decode(std::string_view value_base32, std::string& out);

// `value` shifted left by `n` - 1 within eight bits; 1 when `n` is 0 or 1.
u8 shift_byte(u8 value, u32 n);

// Changes the ASCII letters only.
std::string to_upper(std::string_view text);

} // namespace rangeherd
