#include "dispatcher/core/com/UnknownBase.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/module_name.h"
#include "dispatcher/core/base/text.h"

#include <mutex>

namespace rangeherd {
namespace {

[[noreturn]] void raise_wrong_count(const char* base, const char* name) {
    // In GBK: some class derived from `base` has a wrong reference count at its destruction.
    const std::string expression = concat(
        "(\"\xC4\xB3 ", base,
        " \xC5\xC9\xC9\xFA\xC0\xE0\xCE\xF6\xB9\xB9\xCA\xB1\xD2\xFD\xD3\xC3\xBC\xC6\xCA\xFD\xB2\xBB\xD5\xFD\xC8\xB7\",",
        "m_dwRef == 1", ")");
    raise_assert(expression, concat(name, "@", module_base_name()), __FILE__, __LINE__);
}

} // namespace

CUnknownSingleThread::~CUnknownSingleThread() noexcept(false) {
    if (m_dwRef != 1) raise_wrong_count("CUnknownSingleThread", m_name);
}

// The count stays at 1 through the destruction, so that a reference taken and dropped there starts no second one.
u32 CUnknownSingleThread::release() {
    if (m_dwRef > 1) return --m_dwRef;
    on_last_release();
    return 0;
}

CUnknownMultiThread::~CUnknownMultiThread() noexcept(false) {
    if (m_dwRef != 1) raise_wrong_count("CUnknownMultiThread", m_name);
}

u32 CUnknownMultiThread::add_ref() {
    const std::scoped_lock lock(m_lock);
    return ++m_dwRef;
}

u32 CUnknownMultiThread::release() {
    if (const std::scoped_lock lock(m_lock); m_dwRef > 1) return --m_dwRef;
    delete this;
    return 0;
}

} // namespace rangeherd
