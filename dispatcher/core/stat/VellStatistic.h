#pragma once

#include "dispatcher/core/com/UnknownBase.h"

#include <rangeherd/services.h>

#include <map>

namespace rangeherd {

// The statistics of progressive play as a store of one flat section. It is for readers of numbers and strings:
// a write, or a boolean read, is a broken invariant.
class CVellStatistic final : public com_object<IStatDat> {
public:
    CVellStatistic() : basic_com_object("CVellStatistic") {}

    // Exchanges the object's maps with the caller's.
    void set_stat_maps(std::map<std::string, std::string>& strings, std::map<std::string, i64>& numbers);

    HRESULT RANGEHERD_CALL SetInt64(string_ref section, string_ref key, i64 value) override;
    HRESULT RANGEHERD_CALL GetInt64(string_ref section, string_ref key, i64* out) override;
    HRESULT RANGEHERD_CALL SetBool(string_ref section, string_ref key, u32 value) override;
    HRESULT RANGEHERD_CALL GetBool(string_ref section, string_ref key, u32* out) override;
    HRESULT RANGEHERD_CALL SetString(string_ref section, string_ref key, string_ref value) override;
    HRESULT RANGEHERD_CALL GetString(string_ref section, string_ref key, IStringSetter* out) override;

private:
    std::map<std::string, std::string> _strings;
    std::map<std::string, i64> _numbers;
};

} // namespace rangeherd
