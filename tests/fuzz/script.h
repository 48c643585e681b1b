// The fuzz input as a script of commands, so that a kept input reads as what the engine does.
#pragma once

#include <rangeherd/types.h>

#include <span>
#include <vector>

namespace rangeherd::fuzz {

// A word of lower-case letters and the numbers after it. A number is decimal, `^N` for 2 to the N, `~` for all
// ones, and `-` before any of them takes its two's complement. `#` begins a comment that runs to the end of the line.
struct command {
    std::string_view word;
    std::vector<u64> numbers;

    // The number at that place, 0 when the script gives none.
    u64 at(std::size_t place) const { return place < numbers.size() ? numbers[place] : 0; }
    u32 low(std::size_t place) const { return static_cast<u32>(at(place)); }
    // Below `bound`, which is above 0.
    u32 below(std::size_t place, u64 bound) const { return static_cast<u32>(at(place) % bound); }
};

// Any bytes read as a script: what is neither a word nor a number is skipped. The commands refer to `text`.
std::vector<command> read_script(std::string_view text);

std::string describe(const command& step);

} // namespace rangeherd::fuzz
