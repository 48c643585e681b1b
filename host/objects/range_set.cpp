#include "host/objects/range_set.h"

#include <algorithm>

namespace rangeherd::host {
namespace {

range span(u64 begin, u64 end) { return end == length_to_end ? range{begin} : range::between(begin, end); }

range common_part(range a, range b) { return span(std::max(a.pos, b.pos), std::min(a.end(), b.end())); }

} // namespace

range_set::range_set(const std::vector<range>& ranges) {
    for (const range& bytes : ranges) add(bytes);
}

std::vector<range>::const_iterator range_set::first_ending_after(u64 pos) const {
    return std::partition_point(begin(), end(), [pos](const range& held) { return held.end() <= pos; });
}

void range_set::add(range bytes) {
    if (bytes.empty()) return;
    const auto first = std::partition_point(begin(), end(), [&](const range& held) { return held.end() < bytes.pos; });
    auto last = first;
    u64 from = bytes.pos;
    u64 to = bytes.end();
    for (; last != end() && last->pos <= to; ++last) {
        from = std::min(from, last->pos);
        to = std::max(to, last->end());
    }
    _ranges.insert(_ranges.erase(first, last), span(from, to));
}

void range_set::remove(range bytes) {
    if (!overlaps(bytes)) return;
    const auto first = first_ending_after(bytes.pos);
    const auto last = std::partition_point(first, end(), [&](const range& held) { return held.pos < bytes.end(); });
    const u64 from = first->pos;
    const u64 to = std::prev(last)->end();
    auto gap = _ranges.erase(first, last);
    if (bytes.end() < to) gap = _ranges.insert(gap, span(bytes.end(), to));
    if (from < bytes.pos) _ranges.insert(gap, span(from, bytes.pos));
}

u64 range_set::length() const {
    u64 total = 0;
    for (const range& held : _ranges) total += held.end() - held.pos;
    return total;
}

bool range_set::contains(range bytes) const {
    const auto held = first_ending_after(bytes.pos);
    return bytes.empty() || (held != end() && held->contains(bytes));
}

std::optional<range> range_set::first_within(range bounds) const {
    const auto held = first_ending_after(bounds.pos);
    if (bounds.empty() || held == end() || held->pos >= bounds.end()) return std::nullopt;
    return common_part(*held, bounds);
}

range_set range_set::within(range bounds) const {
    range_set part;
    if (bounds.empty()) return part;
    for (auto held = first_ending_after(bounds.pos); held != end() && held->pos < bounds.end(); ++held) {
        part._ranges.push_back(common_part(*held, bounds));
    }
    return part;
}

range_set range_set::common_with(const range_set& other) const {
    range_set common;
    for (const range& held : _ranges) {
        for (const range& part : other.within(held)) common._ranges.push_back(part);
    }
    return common;
}

std::string range_set::to_string() const {
    std::string text;
    for (const range& held : _ranges) {
        if (!text.empty()) text += ' ';
        text += std::to_string(held.pos) + '-' + (held.is_open() ? "end" : std::to_string(held.end()));
    }
    return text;
}

} // namespace rangeherd::host
