// What the engine's COM objects share.
#pragma once

#include "platform/query_faces.h"

#include <rangeherd/com_ptr.h>
#include <rangeherd/setters.h>

namespace rangeherd::host {

// IUnknown for an object that the engine owns. References are only counted, so that one which the module
// keeps or releases twice shows in a report instead of in a crash.
template <class... Faces>
class counted : public Faces... {
public:
    counted() = default;
    counted(const counted&) = delete;
    counted& operator=(const counted&) = delete;
    virtual ~counted() = default;

    HRESULT RANGEHERD_CALL QueryInterface(const IID& wanted, void** out) override {
        return platform::query_faces<Faces...>(this, wanted, out);
    }
    u32 RANGEHERD_CALL AddRef() override { return static_cast<u32>(++_references); }
    u32 RANGEHERD_CALL Release() override { return static_cast<u32>(--_references); }

    // Those held by others.
    int references() const { return _references; }

private:
    int _references = 0;
};

inline constexpr u32 all_ones = ~u32{0};

constexpr HRESULT yes_if(bool condition) { return condition ? S_OK : S_FALSE; }

template <class T, class Value>
HRESULT deliver(Value value, T* out) requires std::is_arithmetic_v<T> {
    *out = static_cast<T>(value);
    return S_OK;
}

inline HRESULT deliver(const std::string& text, IStringSetter* out) {
    return out->SetString(static_cast<u32>(text.size()), text.c_str());
}

// Calls a copy, because a hook may replace itself.
template <class Hook, class... Arguments>
void run_hook(Hook hook, Arguments&... arguments) {
    if (hook) hook(arguments...);
}

} // namespace rangeherd::host
