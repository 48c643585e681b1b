#pragma once

#include "host/objects/counted.h"

#include <rangeherd/services.h>

#include <map>
#include <memory>

namespace rangeherd::host {

// A node of a tree of named values. Alone among the engine's objects it ends with its last reference.
class data_node final : public counted<IHostData> {
public:
    // Shared by the nodes that are to be counted: its use count tells how many of them live.
    using census = std::shared_ptr<const int>;

    static com_ptr<data_node> make(census counted_in = {});

    // A copy of the whole tree.
    com_ptr<data_node> clone(const census& counted_in = {}) const;

    // One line for each value, children indented.
    std::string to_text(std::size_t depth = 0) const;

    std::string name;
    std::map<std::string, i64, std::less<>> integers;
    std::map<std::string, std::string, std::less<>> strings;
    std::map<std::string, com_ptr<data_node>, std::less<>> children;

    u32 RANGEHERD_CALL Release() override;

    HRESULT RANGEHERD_CALL SetName(string_ref new_name) override;
    HRESULT RANGEHERD_CALL SetInt64(string_ref key, i64 value) override;
    HRESULT RANGEHERD_CALL GetInt64(string_ref key, i64* out) override;
    HRESULT RANGEHERD_CALL SetString(string_ref key, string_ref value) override;
    HRESULT RANGEHERD_CALL GetString(string_ref key, IStringSetter* out) override;
    HRESULT RANGEHERD_CALL SetChild(string_ref key, IHostData* child) override;
    HRESULT RANGEHERD_CALL GetChild(string_ref key, IHostData** out) override;
    HRESULT RANGEHERD_CALL ToText(IStringSetter* out) override { return deliver(to_text(), out); }
    HRESULT RANGEHERD_CALL CopyTo(IHostData* destination) override;
    HRESULT RANGEHERD_CALL Clear() override;

private:
    explicit data_node(census counted_in) : _census(std::move(counted_in)) {}

    void copy_to(data_node& destination) const;

    census _census;
};

} // namespace rangeherd::host
