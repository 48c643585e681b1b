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

} // namespace rangeherd
