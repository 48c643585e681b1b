/*
 * Turns text such as "0-100 250-end" into ranges and back, with an end that is not itself part of
 * the range.
 */
#include "tests/support/notation.h"

#include <sstream>

namespace rangeherd::test {

std::vector<range> ranges(std::string_view text) {
    std::vector<range> list;
    std::istringstream words{std::string(text)};
    for (std::string word; words >> word;) {
        // stoull stops at the dash, so "250-end" gives 250; a word that starts with no number
        // throws.
        const u64 pos = std::stoull(word);
        const std::string end = word.substr(word.find('-') + 1);
        list.push_back(end == "end" ? range{pos, length_to_end} : range::between(pos, std::stoull(end)));
    }
    return list;
}

range_queue queue(std::string_view text) {
    range_queue result;
    result.ranges() = ranges(text);
    return result;
}

std::string text_of(const range& r) {
    return std::to_string(r.pos) + "-" + (r.is_open() ? "end" : std::to_string(r.end()));
}

} // namespace rangeherd::test
