#include "dispatcher/core/com/UnknownBase.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/module_name.h"
#include "dispatcher/core/base/text.h"

#include <mutex>

namespace rangeherd {
namespace {

// An object on the heap ends at its last Release, so a count above one at the end is a reference kept to one on the
// stack: a setter.
[[noreturn]] void raise_wrong_count(const char* base, const char* name, u32 count) {
    raise_mistake("Keeping a reference to a setter after the call that it was passed to",
                  concat(name, "@", module_base_name(), " (", base, ") ends with ", count, " references"), __FILE__,
                  __LINE__);
}

} // namespace

CUnknownSingleThread::~CUnknownSingleThread() noexcept(false) {
    if (m_dwRef != 1) raise_wrong_count("CUnknownSingleThread", m_name, m_dwRef);
}

// The count stays at 1 through the destruction, so that a reference taken and dropped there starts no second one.
u32 CUnknownSingleThread::release() {
    if (m_dwRef > 1) return --m_dwRef;
    on_last_release();
    return 0;
}

CUnknownMultiThread::~CUnknownMultiThread() noexcept(false) {
    if (m_dwRef != 1) raise_wrong_count("CUnknownMultiThread", m_name, m_dwRef);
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
