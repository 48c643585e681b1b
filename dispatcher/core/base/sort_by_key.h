#pragma once

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace rangeherd {

// A stable sort that asks for each item's key once. A key that comes from the host may change between two questions,
// and a sort must not see its order move.
template <class Item, class KeyOf, class Before = std::less<>>
void sort_by_key(std::vector<Item>& items, KeyOf key_of, Before before = {}) {
    using keyed_item = std::pair<std::decay_t<std::invoke_result_t<KeyOf&, Item&>>, Item>;

    std::vector<keyed_item> keyed;
    keyed.reserve(items.size());
    for (Item& item : items) keyed.emplace_back(std::invoke(key_of, item), item);

    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const keyed_item& a, const keyed_item& b) { return before(a.first, b.first); });
    std::transform(keyed.begin(), keyed.end(), items.begin(), [](const keyed_item& entry) { return entry.second; });
}

// Fills the first `count` places as `sort_by_key` would. The other items follow in no particular order.
template <class Item, class KeyOf, class Before = std::less<>>
void partial_sort_by_key(std::vector<Item>& items, std::size_t count, KeyOf key_of, Before before = {}) {
    struct keyed_item {
        std::decay_t<std::invoke_result_t<KeyOf&, Item&>> key;
        std::size_t place;
        Item item;
    };
    std::vector<keyed_item> keyed;
    keyed.reserve(items.size());
    for (Item& item : items) keyed.push_back({std::invoke(key_of, item), keyed.size(), item});

    const auto sorted_end = keyed.begin() + static_cast<std::ptrdiff_t>(std::min(count, keyed.size()));
    std::partial_sort(keyed.begin(), sorted_end, keyed.end(), [&](const keyed_item& a, const keyed_item& b) {
        return before(a.key, b.key) || (!before(b.key, a.key) && a.place < b.place);
    });
    std::transform(keyed.begin(), keyed.end(), items.begin(), [](const keyed_item& entry) { return entry.item; });
}

} // namespace rangeherd
