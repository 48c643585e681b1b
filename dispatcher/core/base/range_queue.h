#pragma once

#include "dispatcher/core/base/values.h"

#include <span>
#include <vector>

namespace rangeherd {

// By position, then by length.
struct range_less {
    constexpr bool operator()(const range& a, const range& b) const {
        return a.pos != b.pos ? a.pos < b.pos : a.length < b.length;
    }
};

// The common part; {0, 0} when there is none.
constexpr range range_intersect(const range& a, const range& b) {
    if (!a.overlaps(b)) return {0, 0};
    return range::between(std::max(a.pos, b.pos), std::min(a.end(), b.end()));
}
bool range_intersect(const range& a, const range& b, range& out);

// `out` becomes the parts of `a` (or of each range of `in`) that lie outside `b`.
void range_subtract(const range& a, const range& b, std::vector<range>& out);
void ranges_subtract(const std::vector<range>& in, const range& b, std::vector<range>& out);

// An ordered set of bytes. The operations keep it sorted, disjoint and without empty or touching ranges, and
// assume that of their operands. A single range and a list from the host are stored as they come.
class range_queue {
public:
    range_queue() = default;
    explicit range_queue(const range& only) : _ranges{only} {}
    explicit range_queue(const std::vector<range>& unordered) { assign_ranges(unordered); }
    range_queue& operator=(const range& only);
    range_queue& operator=(const std::vector<range>& unordered);

    // Sorts and merges. An empty range that touches no other stays.
    void assign_ranges(const std::vector<range>& unordered);

    // Makes a list from the host safe to compute with: drops empty ranges, sorts and merges.
    void normalize();

    // Drops all that lies at or beyond `size`. A size of `length_to_end` is no end, and an open range stays open.
    void clip_to(u64 size);

    std::vector<range>& ranges() { return _ranges; }
    const std::vector<range>& ranges() const { return _ranges; }
    auto begin() const { return _ranges.begin(); }
    auto end() const { return _ranges.end(); }
    const range& front() const { return _ranges.front(); }
    const range& back() const { return _ranges.back(); }
    std::size_t size() const { return _ranges.size(); }
    bool empty() const { return _ranges.empty(); }
    void clear() { _ranges.clear(); }

    // The ranges that reach beyond `pos`, found by binary search.
    std::span<const range> ranges_from(u64 pos) const {
        return {std::partition_point(begin(), end(), [pos](const range& r) { return r.end() <= pos; }), end()};
    }

    void add_range(const range& r);
    void remove_range(const range& r);
    void add_queue(const range_queue& other);
    void remove_queue(const range_queue& other);
    void shift(u64 offset);

    void union_with(const range_queue& other);
    void subtract(const range_queue& other);
    void intersect(const range_queue& other);
    void intersect_range(const range& r);

    // These append to `out`.
    void union_to(const range_queue& other, std::vector<range>& out) const;
    void union_to(const range_queue& other, range_queue& out) const { union_to(other, out._ranges); }
    void subtract_to(const range_queue& other, std::vector<range>& out) const;
    void subtract_to(const range_queue& other, range_queue& out) const { subtract_to(other, out._ranges); }

    // These replace `out`. `intersect_long_to` leaves out the ranges of `other` that are shorter than `min_len`.
    void intersect_to(const range_queue& other, std::vector<range>& out) const { intersect_long_to(other, 0, out); }
    void intersect_to(const range_queue& other, range_queue& out) const { intersect_to(other, out._ranges); }
    void intersect_long_to(const range_queue& other, u32 min_len, std::vector<range>& out) const;
    void intersect_long_to(const range_queue& other, u32 min_len, range_queue& out) const;
    void intersect_range_to(const range& r, std::vector<range>& out) const;
    void intersect_range_to(const range& r, range_queue& out) const { intersect_range_to(r, out._ranges); }
    void split_to(const range_queue& other, range_queue& outside, range_queue& inside) const;

    bool first_intersection(const range& r, range& out) const;
    bool is_overlap(const range& r) const;
    bool is_overlap(const range_queue& other) const;
    bool is_include(const range& r) const;
    bool is_include(const range_queue& other) const;

    // `longest` is the longest range of `other` that was found inside before the answer was clear.
    bool is_include_longest(const range_queue& other, range& longest) const;

    // As `is_include`, but what `r` has beyond `file_end` does not count.
    bool is_include_or_reach(const range& r, u64 file_end) const;

    u64 all_range_length() const;
    range longest() const;
    range shortest() const;
    range envelope() const;

    bool operator==(const range_queue& other) const;
    bool equals(const range_queue& other) const { return *this == other; }

    std::string to_string() const;       // "(1)[0, 10, 10) (2)[20, 5, 25) "
    std::string to_short_string() const; // "[0,10],[20,5]"
    void to_string_lines(std::string& out) const;

private:
    std::vector<range> _ranges;
};

// A set whose address stays the same for a task's whole life, so that dispatchers may keep a pointer to it.
class stable_range_queue : public range_queue {
public:
    stable_range_queue() = default;
    stable_range_queue(const stable_range_queue&) = delete;
    stable_range_queue& operator=(const stable_range_queue&) = delete;
};

// `out` becomes the gaps of `covered` inside `r`.
void uncovered_in_range(const range& r, const range_queue& covered, range_queue& out);

// A view that is valid while the list is unchanged.
range_array to_range_array(const std::vector<range>& ranges);
inline range_array to_range_array(const range_queue& queue) { return to_range_array(queue.ranges()); }

// Copies the items unchanged.
inline void from_range_array(const range_array& in, std::vector<range>& out) { out.assign(in.begin(), in.end()); }
inline void from_range_array(const range_array& in, range_queue& out) { from_range_array(in, out.ranges()); }

} // namespace rangeherd
