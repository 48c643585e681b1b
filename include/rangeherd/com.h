// The COM basics, binary compatible with Windows' own and the same on every platform.
#pragma once

#include <rangeherd/types.h>

#include <array>

#ifdef _WIN32
#define RANGEHERD_CALL __stdcall
#else
#define RANGEHERD_CALL
#endif

// A slot that the module never calls. It keeps the later methods at their numbers.
#define RANGEHERD_RESERVED(slot)                                                                                       \
    virtual HRESULT RANGEHERD_CALL reserved_##slot() { return E_NOTIMPL; }

// An engine may have included <windows.h>, where these names are macros of the same values.
#pragma push_macro("S_OK")
#pragma push_macro("S_FALSE")
#pragma push_macro("E_NOTIMPL")
#pragma push_macro("E_NOINTERFACE")
#pragma push_macro("E_POINTER")
#pragma push_macro("E_FAIL")
#pragma push_macro("E_INVALIDARG")
#pragma push_macro("E_OUTOFMEMORY")
#pragma push_macro("E_ILLEGAL_METHOD_CALL")
#pragma push_macro("CLASS_E_NOAGGREGATION")
#pragma push_macro("CLASS_E_CLASSNOTAVAILABLE")
#pragma push_macro("SUCCEEDED")
#pragma push_macro("FAILED")
#undef S_OK
#undef S_FALSE
#undef E_NOTIMPL
#undef E_NOINTERFACE
#undef E_POINTER
#undef E_FAIL
#undef E_INVALIDARG
#undef E_OUTOFMEMORY
#undef E_ILLEGAL_METHOD_CALL
#undef CLASS_E_NOAGGREGATION
#undef CLASS_E_CLASSNOTAVAILABLE
#undef SUCCEEDED
#undef FAILED

namespace rangeherd {

using HRESULT = i32;

// A yes-or-no query answers S_OK for yes. S_FALSE and every failure read as no.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr auto E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr auto E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr auto E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr auto E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr auto E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr auto E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
// A call that the object's state does not allow now, such as Uninit while a bridge lives.
inline constexpr auto E_ILLEGAL_METHOD_CALL = static_cast<HRESULT>(0x8000000E);
// The Win32 error ERROR_FILE_TOO_LARGE as an HRESULT: a size or block size past what a task may have.
inline constexpr auto E_FILE_TOO_LARGE = static_cast<HRESULT>(0x800700DF);
inline constexpr auto CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr auto CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);

constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
constexpr bool FAILED(HRESULT result) { return result < 0; }

} // namespace rangeherd

#pragma pop_macro("S_OK")
#pragma pop_macro("S_FALSE")
#pragma pop_macro("E_NOTIMPL")
#pragma pop_macro("E_NOINTERFACE")
#pragma pop_macro("E_POINTER")
#pragma pop_macro("E_FAIL")
#pragma pop_macro("E_INVALIDARG")
#pragma pop_macro("E_OUTOFMEMORY")
#pragma pop_macro("E_ILLEGAL_METHOD_CALL")
#pragma pop_macro("CLASS_E_NOAGGREGATION")
#pragma pop_macro("CLASS_E_CLASSNOTAVAILABLE")
#pragma pop_macro("SUCCEEDED")
#pragma pop_macro("FAILED")

namespace rangeherd {

struct GUID {
    u32 data1 = 0;
    u16 data2 = 0;
    u16 data3 = 0;
    std::array<u8, 8> data4{};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;

// An identifier from its registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
constexpr GUID make_guid(std::string_view text) {
    const auto hex = [text](std::size_t at, std::size_t digits) {
        u32 value = 0;
        for (const char c : text.substr(at, digits)) value = value * 16 + u32(c <= '9' ? c - '0' : c - 'A' + 10);
        return value;
    };
    GUID guid{hex(1, 8), u16(hex(10, 4)), u16(hex(15, 4)), {}};
    for (std::size_t i = 0; i < 8; ++i) guid.data4[i] = u8(hex((i < 2 ? 20 : 21) + 2 * i, 2));
    return guid;
}

// Every interface names its identifier as `iid`. One that is only ever handed over, never asked for,
// has none of its own. Slots 0 to 2 are these three methods.
struct IUnknown {
    static constexpr IID iid = make_guid("{00000000-0000-0000-C000-000000000046}");

    virtual HRESULT RANGEHERD_CALL QueryInterface(const IID& wanted, void** out) = 0;
    virtual u32 RANGEHERD_CALL AddRef() = 0;
    virtual u32 RANGEHERD_CALL Release() = 0;
};

struct IClassFactory : IUnknown {
    static constexpr IID iid = make_guid("{00000001-0000-0000-C000-000000000046}");

    // 3: Makes an object of the class. `outer` must be null.
    virtual HRESULT RANGEHERD_CALL CreateInstance(IUnknown* outer, const IID& wanted, void** out) = 0;
    // 4: Takes (not 0) or gives back (0) a lock that keeps the module loaded.
    virtual HRESULT RANGEHERD_CALL LockServer(i32 lock) = 0;
};

} // namespace rangeherd
