/*
 * Keeps a tree of named integers, strings and child nodes, and lets the module read and change it
 * through IHostData. Parents hold counted references to their children, so dropping the last
 * reference to a root frees whatever part of the tree nobody else holds. Copying and printing both
 * recurse through the children.
 */
#include "host/objects/data_node.h"

namespace rangeherd::host {

com_ptr<data_node> data_node::make(census counted_in) { return com_ptr(new data_node(std::move(counted_in))); }

// The count must be read before the deletion, since the object is gone afterwards.
u32 data_node::Release() {
    const u32 left = counted::Release();
    if (left == 0) delete this;
    return left;
}

com_ptr<data_node> data_node::clone(const census& counted_in) const {
    com_ptr<data_node> copy = make(counted_in);
    copy_to(*copy);
    return copy;
}

// Merges rather than replaces: keys that only the destination has survive. Copying {a=1} onto
// {a=5, b=2} gives {a=1, b=2}. A child under an equal key is replaced whole by a clone, which
// joins the destination's census.
void data_node::copy_to(data_node& destination) const {
    destination.name = name;
    for (const auto& [key, value] : integers) destination.integers[key] = value;
    for (const auto& [key, value] : strings) destination.strings[key] = value;
    for (const auto& [key, child] : children) destination.children[key] = child->clone(destination._census);
}

// The name is printed at depth 0 only; nested nodes appear under their key instead. Values at
// depth 1 are indented by two spaces.
std::string data_node::to_text(std::size_t depth) const {
    std::string text = depth == 0 && !name.empty() ? "[" + name + "]\n" : "";
    const auto line = [&](const std::string& key, const std::string& rest) {
        text.append(2 * depth, ' ').append(key).append(rest).append("\n");
    };
    for (const auto& [key, value] : integers) line(key, " = " + std::to_string(value));
    for (const auto& [key, value] : strings) line(key, " = " + value);
    for (const auto& [key, child] : children) {
        line(key, ":");
        text += child->to_text(depth + 1);
    }
    return text;
}

HRESULT data_node::SetName(string_ref new_name) {
    name = new_name.view();
    return S_OK;
}

HRESULT data_node::SetInt64(string_ref key, i64 value) {
    integers[std::string(key.view())] = value;
    return S_OK;
}

HRESULT data_node::GetInt64(string_ref key, i64* out) {
    const auto found = integers.find(key.view());
    return found != integers.end() ? deliver(found->second, out) : E_FAIL;
}

HRESULT data_node::SetString(string_ref key, string_ref value) {
    strings[std::string(key.view())] = value.view();
    return S_OK;
}

HRESULT data_node::GetString(string_ref key, IStringSetter* out) {
    const auto found = strings.find(key.view());
    return found != strings.end() ? deliver(found->second, out) : E_FAIL;
}

HRESULT data_node::SetChild(string_ref key, IHostData* child) {
    if (child == nullptr) return E_POINTER;
    // Shares the child instead of copying it, so later changes to it show in this tree. The cast
    // requires that the node was made by the engine.
    children[std::string(key.view())] = com_ptr(static_cast<data_node*>(child));
    return S_OK;
}

HRESULT data_node::GetChild(string_ref key, IHostData** out) {
    const auto found = children.find(key.view());
    *out = found != children.end() ? com_ptr(found->second).detach() : nullptr;
    return *out != nullptr ? S_OK : E_FAIL;
}

HRESULT data_node::CopyTo(IHostData* destination) {
    if (destination == nullptr) return E_POINTER;
    copy_to(*static_cast<data_node*>(destination));
    return S_OK;
}

HRESULT data_node::Clear() {
    name.clear();
    integers.clear();
    strings.clear();
    children.clear();
    return S_OK;
}

} // namespace rangeherd::host
