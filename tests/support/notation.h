// Ranges in tests are written as start and end: "0-100 250-end".
#pragma once

#include "dispatcher/core/base/range_queue.h"

#include <ostream>

namespace rangeherd {

inline void PrintTo(const range& r, std::ostream* out) { *out << r.to_string(); }

namespace test {

// In the order written, neither sorted nor merged.
std::vector<range> ranges(std::string_view text);
range_queue queue(std::string_view text);
inline range one_range(std::string_view text) { return ranges(text).at(0); }

std::string text_of(const range& r);

template <class Ranges>
std::string text_of(const Ranges& list) {
    std::string text;
    for (const range& r : list) text += (text.empty() ? "" : " ") + text_of(r);
    return text;
}

} // namespace test
} // namespace rangeherd
