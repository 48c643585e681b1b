#include "dispatcher/core/base/text.h"
#include "dispatcher/core/utility/block_size.h"
#include "dispatcher/core/utility/number_parsers.h"

#include <gtest/gtest.h>

namespace rangeherd {
namespace {

// The number, or the message with which the text is refused.
template <auto parse>
std::string outcome(const std::string& text) {
    try {
        return num_to_str(parse(text));
    } catch (const parse_error& error) {
        return error.what();
    }
}

struct parse_case {
    std::string (*parse)(const std::string&);
    std::string text;
    std::string expected;
};

const parse_case parse_cases[] = {
    {outcome<parse_int64>, "  -42", "-42"},
    {outcome<parse_int64>, "9223372036854775807", "9223372036854775807"},
    {outcome<parse_int64>, "-9223372036854775808", "-9223372036854775808"},
    {outcome<parse_int64>, "9223372036854775808", "[9223372036854775808] overflowed."},
    {outcome<parse_int64>, "-9223372036854775809", "[-9223372036854775809] overflowed."},
    {outcome<parse_int64>, "", "[] is an empty std::string."},
    {outcome<parse_int64>, "  ", "[  ] includes non-numberic character."},
    {outcome<parse_int64>, "-", "[-] includes non-numberic character."},
    {outcome<parse_int64>, "+1", "[+1] includes non-numberic character."},
    {outcome<parse_int64>, "1 ", "[1 ] includes non-numberic character."},
    {outcome<parse_int64>, std::string(200, 'x'), "[" + std::string(126, 'x')},

    {outcome<parse_uint64>, " 18446744073709551615", "18446744073709551615"},
    {outcome<parse_uint64>, "18446744073709551616", "[18446744073709551616] overflowed."},
    {outcome<parse_uint64>, "-1", "[-1] includes non-numberic character."},

    {outcome<parse_long>, "\t+2147483647", "2147483647"},
    {outcome<parse_long>, "-2147483648", "-2147483648"},
    {outcome<parse_long>, "2147483648", "[2147483648] overflowed."},
    {outcome<parse_long>, "-2147483649", "[-2147483649] overflowed."},
    {outcome<parse_long>, "", "[] is an empty std::string."},
    {outcome<parse_long>, " ", "[ ] includes non-numberic character."},
    {outcome<parse_long>, "0x10", "[0x10] includes non-numberic character."},

    {outcome<parse_ulong>, "4294967295", "4294967295"},
    {outcome<parse_ulong>, "-1", "4294967295"},
    {outcome<parse_ulong>, "-4294967295", "1"},
    {outcome<parse_ulong>, "4294967296", "[4294967296] overflowed."},
    {outcome<parse_ulong>, "-4294967296", "[-4294967296] overflowed."},

    {outcome<parse_int8>, "-128", "-128"},
    {outcome<parse_int8>, "128", " [128] overflowed."},
    {outcome<parse_int16>, "32767", "32767"},
    {outcome<parse_int16>, "-32769", " [-32769] overflowed."},
    {outcome<parse_int16>, "2147483648", "[2147483648] overflowed."},
    {outcome<parse_uint8>, "255", "255"},
    {outcome<parse_uint8>, "-1", " [-1] overflowed."},
    {outcome<parse_uint16>, "65535", "65535"},
    {outcome<parse_uint16>, "65536", " [65536] overflowed."},

    {outcome<string_to_long>, " -12abc", "-12"},
    {outcome<string_to_long>, "5000000000", "2147483647"},
    {outcome<string_to_int64>, "5000000000", "5000000000"},
    {outcome<string_to_int64>, "abc", "0"},
};

TEST(number_parsers, borders_and_messages) {
    for (const auto& [parse, text, expected] : parse_cases) EXPECT_EQ(parse(text), expected) << '"' << text << '"';
}

TEST(block_size, steps_up_just_past_each_border) {
    const std::pair<u64, u64> sizes[] = {
        {100000, 100000},       {0x40001, 0x40000},     {0x8000000, 0x40000},
        {0x8000001, 0x80000},   {0x10000000, 0x80000},  {0x10000001, 0x100000},
        {0x20000000, 0x100000}, {0x20000001, 0x200000}, {0x100000000, 0x200000},
    };
    for (const auto& [file, block] : sizes) EXPECT_EQ(block_size_for_file_size(file), block) << file;
}

} // namespace
} // namespace rangeherd
