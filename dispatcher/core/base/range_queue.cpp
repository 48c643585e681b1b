/*
 * Does set arithmetic on byte ranges, held as a list that is sorted, without empty members, and
 * with a gap between neighbours. Edits with a single range find their place by binary search,
 * while operations such as `union_to` and `subtract_to` walk two lists side by side, which gives
 * right results only if both keep that form. In-place operations build their result in a separate
 * vector and then move it in. Of the forms that write to a caller's vector, some append and others
 * clear it first.
 */
#include "dispatcher/core/base/range_queue.h"

#include "dispatcher/core/base/text.h"

#include <cstring>
#include <numeric>

namespace rangeherd {
namespace {

// Appends `r` to a sorted list, merged with the last range from `first` on when they overlap or touch.
void append_merging(std::vector<range>& out, std::size_t first, const range& r) {
    // `first` shields entries that were in the list before the caller began. The strict comparison
    // makes touching ranges merge: {0, 10} followed by {10, 5} becomes {0, 15}.
    if (out.size() == first || out.back().end() < r.pos) {
        out.push_back(r);
    } else {
        out.back() = range::between(out.back().pos, std::max(out.back().end(), r.end()));
    }
}

// Appends what is left of `a`, which is nothing, one piece or two: {0, 10} without {3, 4} gives
// {0, 3} and {7, 3}.
void append_difference(std::vector<range>& out, const range& a, const range& b) {
    if (b.contains(a)) return;
    if (!a.overlaps(b)) {
        out.push_back(a);
        return;
    }
    if (a.pos < b.pos) out.push_back(range::between(a.pos, b.pos));
    if (a.end() > b.end()) out.push_back(range::between(b.end(), a.end()));
}

// One pass over both sets. Calls `on_overlap` for each pair that shares bytes, until it answers false.
template <class Visitor>
void for_each_overlap(const range_queue& first, const range_queue& second, Visitor on_overlap) {
    auto a = first.begin();
    auto b = second.begin();
    while (a != first.end() && b != second.end()) {
        if (a->overlaps(*b) && !on_overlap(*a, *b)) return;
        // The range that ends first cannot meet anything further on in the other list, so it is
        // the one to leave behind.
        if (a->end() <= b->end()) {
            ++a;
        } else {
            ++b;
        }
    }
}

// Nearly every list from a host is, and each of them is checked in every cycle.
bool is_normal(const std::vector<range>& ranges) {
    // An end at or before its own start marks an empty or wrapped range, and an end at or past the
    // next start marks a pair to be merged or sorted. Pairs check only their first member, so the
    // last range is tested separately.
    const auto out_of_place = [](const range& a, const range& b) { return a.end() <= a.pos || a.end() >= b.pos; };
    return ranges.empty() || (ranges.back().end() > ranges.back().pos &&
                              std::adjacent_find(ranges.begin(), ranges.end(), out_of_place) == ranges.end());
}

bool is_shorter(const range& a, const range& b) { return a.length < b.length; }

std::string numbered(std::size_t number, const range& r) {
    return concat("(", number, ")[", r.pos, ", ", r.length, ", ", r.end(), ")");
}

} // namespace

// `out` is left as it was when the ranges share nothing.
bool range_intersect(const range& a, const range& b, range& out) {
    if (!a.overlaps(b)) return false;
    out = range_intersect(a, b);
    return true;
}

void range_subtract(const range& a, const range& b, std::vector<range>& out) {
    out.clear();
    append_difference(out, a, b);
}

// `in` must not be the same vector as `out`, which is cleared before `in` is read.
void ranges_subtract(const std::vector<range>& in, const range& b, std::vector<range>& out) {
    out.clear();
    for (const range& a : in) append_difference(out, a, b);
}

range_queue& range_queue::operator=(const range& only) {
    // The copy allows `only` to be an element of this very list, which `assign` would otherwise
    // not permit.
    _ranges.assign(1, range(only));
    return *this;
}

range_queue& range_queue::operator=(const std::vector<range>& unordered) {
    assign_ranges(unordered);
    return *this;
}

// Sorts a copy, so the argument may be `_ranges` itself, as it is when `normalize` calls. Empty
// ranges are not filtered out here; `normalize` drops them beforehand.
void range_queue::assign_ranges(const std::vector<range>& unordered) {
    std::vector<range> sorted = unordered;
    std::sort(sorted.begin(), sorted.end(), range_less{});
    _ranges.clear();
    for (const range& r : sorted) append_merging(_ranges, 0, r);
}

void range_queue::normalize() {
    if (is_normal(_ranges)) return;
    std::erase_if(_ranges, [](const range& r) { return r.empty(); });
    // Has to come before the merge, which compares ends and would be misled by a wrapped one.
    for (range& r : _ranges) {
        if (r.end() < r.pos) r.length = length_to_end; // its end has wrapped
    }
    assign_ranges(_ranges);
}

// With size 100, {90, 20} becomes {90, 10} and a range that starts at 100 is dropped. A size of
// `length_to_end` means that there is no limit.
void range_queue::clip_to(u64 size) {
    if (size == length_to_end) return;
    while (!empty() && back().pos >= size) _ranges.pop_back();
    // Only the last range can reach past the size, because the list is sorted and has no overlaps.
    if (!empty()) _ranges.back().length = std::min(back().length, size - back().pos);
}

void range_queue::add_range(const range& r) {
    if (r.empty()) return;
    const auto first =
        std::partition_point(_ranges.begin(), _ranges.end(), [&](const range& x) { return x.end() < r.pos; });
    // From `first` up to `last` lie the ranges that overlap or touch `r`. Adding {10, 10} to {0,
    // 10} and {20, 10} selects both and leaves {0, 30}.
    const auto last = std::find_if(first, _ranges.end(), [&](const range& x) { return x.pos > r.end(); });
    if (first == last) {
        _ranges.insert(first, range::between(r.pos, r.end()));
    } else if (!first->contains(r)) {
        *first = range::between(std::min(first->pos, r.pos), std::max(std::prev(last)->end(), r.end()));
        _ranges.erase(std::next(first), last);
    }
}

void range_queue::remove_range(const range& r) {
    if (r.empty()) return;
    const auto first =
        std::partition_point(_ranges.begin(), _ranges.end(), [&](const range& x) { return x.end() <= r.pos; });
    // Unlike in `add_range`, ranges that merely touch `r` are not selected, as they lose nothing.
    const auto last = std::find_if(first, _ranges.end(), [&](const range& x) { return x.pos >= r.end(); });
    if (first == last) return;

    // Both remainders are computed before the erase destroys their source. Clamping to the bounds
    // of `r` makes a missing remainder empty: removing {10, 10} from {12, 20} gives no head and
    // the tail {20, 12}.
    const range head = range::between(std::min(first->pos, r.pos), r.pos);
    const range tail = range::between(r.end(), std::max(std::prev(last)->end(), r.end()));
    auto gap = _ranges.erase(first, last);
    // The tail goes in first and the head then lands in front of it, which keeps the list sorted.
    if (!tail.empty()) gap = _ranges.insert(gap, tail);
    if (!head.empty()) _ranges.insert(gap, head);
}

// Adding a queue to itself changes nothing, since each range is already contained and the list is
// not touched during the walk.
void range_queue::add_queue(const range_queue& other) {
    for (const range& r : other) add_range(r);
}

void range_queue::remove_queue(const range_queue& other) {
    // Otherwise the loop below would erase from the list it is walking.
    if (&other == this) {
        clear();
        return;
    }
    for (const range& r : other) remove_range(r);
}

void range_queue::shift(u64 offset) {
    for (range& r : _ranges) {
        if (r.is_open()) {
            r.advance(offset);
        } else {
            // A closed range keeps its length, so its end moves along with its start.
            r.pos += offset;
        }
    }
}

void range_queue::union_with(const range_queue& other) {
    std::vector<range> result;
    union_to(other, result);
    _ranges = std::move(result);
}

void range_queue::subtract(const range_queue& other) {
    std::vector<range> result;
    subtract_to(other, result);
    _ranges = std::move(result);
}

void range_queue::intersect(const range_queue& other) {
    std::vector<range> result;
    intersect_to(other, result);
    _ranges = std::move(result);
}

void range_queue::intersect_range(const range& r) {
    std::vector<range> result;
    intersect_range_to(r, result);
    _ranges = std::move(result);
}

// Appends to `out`, and what was there before is neither cleared nor merged with the result.
void range_queue::union_to(const range_queue& other, std::vector<range>& out) const {
    const std::size_t first = out.size();
    auto a = begin();
    auto b = other.begin();
    while (a != end() || b != other.end()) {
        const bool take_a = b == other.end() || (a != end() && a->pos <= b->pos);
        append_merging(out, first, take_a ? *a++ : *b++);
    }
}

// Appends to `out`. Both lists are walked once: {0, 10} and {20, 10} without {5, 20} give {0, 5}
// and {25, 5}, the one range of `other` cutting both.
void range_queue::subtract_to(const range_queue& other, std::vector<range>& out) const {
    auto b = other.begin();
    // A copy, since its front is cut away as ranges of `other` pass over it.
    for (range rest : _ranges) {
        while (b != other.end() && b->end() <= rest.pos) ++b;
        bool is_used_up = false;
        for (; b != other.end() && b->pos < rest.end(); ++b) {
            if (rest.pos < b->pos) out.push_back(range::between(rest.pos, b->pos));
            is_used_up = b->end() >= rest.end();
            if (is_used_up) break; // `b` may reach into the next range too
            rest = range::between(b->end(), rest.end());
        }
        if (!is_used_up) out.push_back(rest);
    }
}

// The minimum applies to the whole range in `other`, not to the shared part: with a minimum of 50,
// {0, 10} and {8, 100} still yield {8, 2}.
void range_queue::intersect_long_to(const range_queue& other, u32 min_len, std::vector<range>& out) const {
    out.clear();
    for_each_overlap(*this, other, [&](const range& a, const range& b) {
        if (b.length >= min_len) out.push_back(range_intersect(a, b));
        return true;
    });
}

void range_queue::intersect_long_to(const range_queue& other, u32 min_len, range_queue& out) const {
    intersect_long_to(other, min_len, out._ranges);
}

void range_queue::intersect_range_to(const range& r, std::vector<range>& out) const {
    out.clear();
    for (const range& x : ranges_from(r.pos)) {
        if (x.pos >= r.end()) break;
        out.push_back(range_intersect(x, r));
    }
}

void range_queue::split_to(const range_queue& other, range_queue& outside, range_queue& inside) const {
    // `subtract_to` appends, so the old content has to go first.
    outside.clear();
    subtract_to(other, outside);
    intersect_to(other, inside);
}

// Looking at one candidate is enough in a sorted list, provided that `ranges_from` begins with the
// first range that ends after `r.pos`.
bool range_queue::first_intersection(const range& r, range& out) const {
    const auto candidates = ranges_from(r.pos);
    return !candidates.empty() && range_intersect(candidates.front(), r, out);
}

bool range_queue::is_overlap(const range& r) const {
    const auto candidates = ranges_from(r.pos);
    return !candidates.empty() && candidates.front().pos < r.end();
}

// The usual question is whether a pipe's few ranges meet the task's many, so the longer list is only searched.
bool range_queue::is_overlap(const range_queue& other) const {
    const range_queue& shorter = size() < other.size() ? *this : other;
    const range_queue& longer = size() < other.size() ? other : *this;
    return std::any_of(shorter.begin(), shorter.end(), [&](const range& r) { return longer.is_overlap(r); });
}

bool range_queue::is_include(const range& r) const { return is_include_or_reach(r, length_to_end); }

// A range that stops exactly at `file_end` also counts as covering a request that runs past it:
// with {0, 100} held and a file end of 100, {90, 20} is included.
bool range_queue::is_include_or_reach(const range& r, u64 file_end) const {
    const auto next = std::lower_bound(begin(), end(), r, range_less{});
    if (next != begin() && (std::prev(next)->end() >= r.end() || std::prev(next)->end() == file_end)) return true;
    return next != end() && next->pos == r.pos;
}

bool range_queue::is_include(const range_queue& other) const {
    range ignored;
    return is_include_longest(other, ignored);
}

// An empty `other` is included, with {0, 0} as the longest. On false, `longest` holds only the
// longest range seen before the one that failed, so it has no meaning then.
bool range_queue::is_include_longest(const range_queue& other, range& longest) const {
    longest = {0, 0};
    auto a = begin();
    for (const range& b : other) {
        while (a != end() && a->end() <= b.pos) ++a;
        // `a` is not advanced after a match, because the next range of `other` may lie in the same
        // one.
        if (a == end() || b.end() <= a->pos || !a->contains(b)) return false;
        if (b.length > longest.length) longest = b;
    }
    return true;
}

u64 range_queue::all_range_length() const {
    return std::accumulate(begin(), end(), u64{0}, [](u64 sum, const range& r) { return sum + r.length; });
}

range range_queue::longest() const { return empty() ? range{0, 0} : *std::max_element(begin(), end(), is_shorter); }

// Gives a default range when the list is empty or when even the shortest length is
// `length_to_end`. Among equals the first one wins.
range range_queue::shortest() const {
    const auto found = std::min_element(begin(), end(), is_shorter);
    return found == end() || found->length == length_to_end ? range{} : *found;
}

range range_queue::envelope() const { return empty() ? range{0, 0} : range::between(front().pos, back().end()); }

// As bytes, which is several times as fast: every cycle compares all that every peer holds.
bool range_queue::operator==(const range_queue& other) const {
    // Comparing bytes equals comparing values only if the type has no padding, which this checks
    // at compile time.
    static_assert(std::has_unique_object_representations_v<range>);
    return size() == other.size() && (empty() || std::memcmp(&front(), &other.front(), size() * sizeof(range)) == 0);
}

// Numbers start at 1 and each entry shows position, length and end, followed by a space: {0, 5} is
// written as "(1)[0, 5, 5) ".
std::string range_queue::to_string() const {
    std::string text;
    for (std::size_t i = 0; i < size(); ++i) text += numbered(i + 1, _ranges[i]) + " ";
    return text;
}

std::string range_queue::to_short_string() const {
    std::string text;
    for (const range& r : _ranges) text += concat(text.empty() ? "" : ",", "[", r.pos, ",", r.length, "]");
    return text;
}

void range_queue::to_string_lines(std::string& out) const {
    out.clear();
    for (std::size_t i = 0; i < size(); ++i) out += (i == 0 ? "" : "\r\n") + numbered(i + 1, _ranges[i]);
}

// Collects the gaps that `covered` leaves in `r`: for {0, 30} with {5, 5} and {20, 20} covered,
// these are {0, 5} and {10, 10}. `out` must be a different queue from `covered`, as it is cleared
// first.
void uncovered_in_range(const range& r, const range_queue& covered, range_queue& out) {
    out.clear();
    u64 cursor = r.pos;
    for (const range& x : covered.ranges_from(r.pos)) {
        if (x.pos >= r.end()) break;
        if (cursor < x.pos) out.ranges().push_back(range::between(cursor, x.pos));
        // May pass the end of `r`, in which case the last check adds no tail.
        cursor = x.end();
    }
    if (cursor < r.end()) out.ranges().push_back(range::between(cursor, r.end()));
}

// The result points into `ranges` without owning anything, so it is valid only while that vector
// lives and is not changed.
range_array to_range_array(const std::vector<range>& ranges) {
    return ranges.empty() ? range_array{} : range_array{count_of(ranges), ranges.data()};
}

} // namespace rangeherd
