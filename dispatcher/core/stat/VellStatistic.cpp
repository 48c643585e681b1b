#include "dispatcher/core/stat/VellStatistic.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/com/out_of_memory.h"
#include "dispatcher/core/com/setters.h"

namespace rangeherd {
namespace {

HRESULT unsupported() {
    SKARNEL_ASSERT(false);
    return E_FAIL;
}

} // namespace

void CVellStatistic::set_stat_maps(std::map<std::string, std::string>& strings, std::map<std::string, i64>& numbers) {
    _strings.swap(strings);
    _numbers.swap(numbers);
}

HRESULT CVellStatistic::GetInt64(string_ref /*section*/, string_ref key, i64* out) try {
    if (out == nullptr) return E_POINTER;
    if (!is_sound_text(key)) return E_INVALIDARG;
    const auto found = _numbers.find(std::string(key.view()));
    if (found == _numbers.end()) return E_FAIL;
    *out = found->second;
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CVellStatistic::GetString(string_ref /*section*/, string_ref key, IStringSetter* out) try {
    if (out == nullptr) return E_POINTER;
    if (!is_sound_text(key)) return E_INVALIDARG;
    const auto found = _strings.find(std::string(key.view()));
    if (found == _strings.end()) return E_FAIL;
    deliver(found->second, *out);
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CVellStatistic::SetInt64(string_ref, string_ref, i64) { return unsupported(); }
HRESULT CVellStatistic::SetBool(string_ref, string_ref, u32) { return unsupported(); }
HRESULT CVellStatistic::GetBool(string_ref, string_ref, u32*) { return unsupported(); }
HRESULT CVellStatistic::SetString(string_ref, string_ref, string_ref) { return unsupported(); }

} // namespace rangeherd
