// Reference counting for the module's COM objects. Each starts with its creator's one reference.
#pragma once

#include "dispatcher/core/com/module_lock.h"
#include "platform/critical_section.h"
#include "platform/query_faces.h"

#include <rangeherd/com_ptr.h>

namespace rangeherd {

class CUnknownSingleThread {
public:
    // `name` is a literal, for the assertion message.
    explicit CUnknownSingleThread(const char* name) : m_name(name) {}

    // Asserts that nobody else holds a reference, as when the host keeps a setter that lives on the stack.
    virtual ~CUnknownSingleThread() noexcept(false);

protected:
    u32 add_ref() { return ++m_dwRef; }
    u32 release();

    virtual void on_last_release() { delete this; }

private:
    module_lock m_module_lock;
    const char* m_name;
    u32 m_dwRef = 1;
};

class CUnknownMultiThread {
public:
    explicit CUnknownMultiThread(const char* name) : m_name(name) {}
    virtual ~CUnknownMultiThread() noexcept(false);

protected:
    u32 add_ref();
    u32 release();

private:
    module_lock m_module_lock;
    const char* m_name;
    platform::critical_section m_lock;
    u32 m_dwRef = 1;
};

// IUnknown for an object with these faces. The first face is the object's identity.
template <class Counter, class... Faces>
class basic_com_object : public Faces..., public Counter {
public:
    explicit basic_com_object(const char* name) : Counter(name) {}

    HRESULT RANGEHERD_CALL QueryInterface(const IID& wanted, void** out) override {
        return platform::query_faces<Faces...>(this, wanted, out);
    }
    u32 RANGEHERD_CALL AddRef() override { return this->add_ref(); }
    u32 RANGEHERD_CALL Release() override { return this->release(); }
};

template <class... Faces>
using com_object = basic_com_object<CUnknownSingleThread, Faces...>;

template <class... Faces>
using multi_thread_com_object = basic_com_object<CUnknownMultiThread, Faces...>;

template <class Object, class... Arguments>
com_ptr<Object> make_com(Arguments&&... arguments) {
    return com_ptr<Object>::adopt(new Object(std::forward<Arguments>(arguments)...));
}

} // namespace rangeherd
