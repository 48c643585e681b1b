#pragma once

#include <rangeherd/setters.h>

#include <initializer_list>
#include <optional>
#include <vector>

namespace rangeherd::host {

// A set of bytes, in the form that the module expects: sorted, disjoint and without touching neighbours.
class range_set {
public:
    range_set() = default;
    range_set(std::initializer_list<range> ranges) : range_set(std::vector<range>(ranges)) {}
    range_set(const std::vector<range>& ranges);

    void add(range bytes);
    void remove(range bytes);
    void clear() { _ranges.clear(); }

    bool empty() const { return _ranges.empty(); }
    u64 length() const;
    bool contains(range bytes) const;
    bool overlaps(range bytes) const { return first_within(bytes).has_value(); }
    std::optional<range> first_within(range bounds) const;
    range_set within(range bounds) const;
    range_set common_with(const range_set& other) const;

    const std::vector<range>& ranges() const { return _ranges; }
    auto begin() const { return _ranges.begin(); }
    auto end() const { return _ranges.end(); }

    // As "0-100 250-end".
    std::string to_string() const;

    friend bool operator==(const range_set&, const range_set&) = default;

private:
    std::vector<range>::const_iterator first_ending_after(u64 pos) const;

    std::vector<range> _ranges;
};

inline range_array as_array(const std::vector<range>& ranges) {
    return {static_cast<u32>(ranges.size()), ranges.data()};
}

inline HRESULT deliver(const std::vector<range>& ranges, IRangesSetter* out) {
    return out->SetRanges(static_cast<u32>(ranges.size()), ranges.data());
}

} // namespace rangeherd::host
