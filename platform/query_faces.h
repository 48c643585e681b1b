#pragma once

#include <rangeherd/com.h>

namespace rangeherd::platform {

// A face answers to its own identifier and to that of the interface it `extends`.
template <class Face>
constexpr bool answers_to(const IID& wanted) {
    if constexpr (requires { typename Face::extends; }) {
        if (answers_to<typename Face::extends>(wanted)) return true;
    }
    return wanted == Face::iid;
}

// QueryInterface for an object with these faces. The first also stands for IUnknown.
template <class First, class... Others, class Object>
HRESULT query_faces(Object* object, const IID& wanted, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    const auto offer = [out](auto* face) {
        face->AddRef();
        *out = face;
        return true;
    };
    const bool found = ((wanted == IUnknown::iid || answers_to<First>(wanted)) && offer(static_cast<First*>(object))) ||
                       (... || (answers_to<Others>(wanted) && offer(static_cast<Others*>(object))));
    return found ? S_OK : E_NOINTERFACE;
}

} // namespace rangeherd::platform
