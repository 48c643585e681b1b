/*
 * Reads arbitrary bytes as commands in one pass, and writes a command back as text for messages.
 * One index moves through the input, shared by read_script and the number readers, and each branch
 * moves it on, so no input fails or stalls the loop.
 */
#include "tests/fuzz/script.h"

#include <limits>

namespace rangeherd::fuzz {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Saturates, since a hostile engine passes what it reads and the script must not wrap it by accident.
u64 read_decimal(std::string_view text, std::size_t& at) {
    u64 value = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        const auto digit = static_cast<u64>(text[at] - '0');
        // Tested before multiplying, so nothing wraps: 18446744073709551615 is read exactly, and a
        // last digit of 6 gives the maximum. Once there, the value stays there.
        value = value > (std::numeric_limits<u64>::max() - digit) / 10 ? std::numeric_limits<u64>::max()
                                                                       : value * 10 + digit;
    }
    return value;
}

u64 read_number(std::string_view text, std::size_t& at) {
    const bool negative = text[at] == '-';
    if (negative) ++at;
    u64 value = 0;
    if (at < text.size() && text[at] == '~') {
        value = std::numeric_limits<u64>::max();
        ++at;
    } else if (at < text.size() && text[at] == '^') {
        const u64 exponent = read_decimal(text, ++at);
        // A shift by 64 or more would be undefined, so such exponents give all ones. A bare "^"
        // has exponent 0 and gives 1.
        value = exponent < 64 ? u64{1} << exponent : std::numeric_limits<u64>::max();
    } else {
        value = read_decimal(text, at);
    }
    // "-1" gives all ones, "-~" gives 1 and a lone "-" gives 0.
    return negative ? 0 - value : value;
}

} // namespace

std::vector<command> read_script(std::string_view text) {
    std::vector<command> script;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '#') {
            const std::size_t end = text.find('\n', at);
            at = end == std::string_view::npos ? text.size() : end;
        } else if (is_letter(c)) {
            const std::size_t begin = at;
            while (at < text.size() && is_letter(text[at])) ++at;
            script.push_back({text.substr(begin, at - begin), {}});
        } else if (is_digit(c) || c == '-' || c == '^' || c == '~') {
            const u64 value = read_number(text, at);
            // Numbers before the first word belong to no command and are dropped.
            if (!script.empty()) script.back().numbers.push_back(value);
        } else {
            ++at;
        }
    }
    return script;
}

std::string describe(const command& step) {
    std::string text(step.word);
    for (const u64 number : step.numbers) text += " " + std::to_string(number);
    return text;
}

} // namespace rangeherd::fuzz
