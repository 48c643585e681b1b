#pragma once

#include <rangeherd/com.h>

#include <utility>

namespace rangeherd {

// Owns one reference to a COM object.
template <class T>
class com_ptr {
public:
    com_ptr() = default;

    // Takes a reference of its own.
    explicit com_ptr(T* object) : _object(object) {
        if (_object != nullptr) _object->AddRef();
    }

    // Takes over the caller's reference.
    static com_ptr adopt(T* object) {
        com_ptr owner;
        owner._object = object;
        return owner;
    }

    com_ptr(const com_ptr& other) : com_ptr(other._object) {}
    com_ptr(com_ptr&& other) noexcept : _object(other.detach()) {}
    com_ptr& operator=(com_ptr other) noexcept {
        std::swap(_object, other._object);
        return *this;
    }
    ~com_ptr() { reset(); }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    T& operator*() const { return *_object; }
    explicit operator bool() const { return _object != nullptr; }
    bool operator==(const com_ptr&) const = default;

    void reset() {
        if (T* object = detach()) object->Release();
    }

    // Hands the reference to the caller.
    [[nodiscard]] T* detach() { return std::exchange(_object, nullptr); }

    // For out-parameters that deliver a reference.
    T** put() {
        reset();
        return &_object;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

private:
    T* _object = nullptr;
};

// The object's `Face`, or an empty pointer when it has none.
template <class Face, class Object>
com_ptr<Face> query(Object& object) {
    void* face = nullptr;
    if (FAILED(object.QueryInterface(Face::iid, &face))) return {};
    return com_ptr<Face>::adopt(static_cast<Face*>(face));
}

} // namespace rangeherd
