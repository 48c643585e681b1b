#include "dispatcher/core/com/setters.h"

#include "dispatcher/core/com/out_of_memory.h"

namespace rangeherd {
namespace {

class CCorrectProcessInfoSetterBase final : public com_object<ICorrectProcessInfoSetter> {
public:
    explicit CCorrectProcessInfoSetterBase(std::vector<correct_process_info>* records)
        : basic_com_object("CCorrectProcessInfoSetterBase"), _records(records) {}

    HRESULT RANGEHERD_CALL SetCorrectProcessInfo(u32 name_length, const char* name, range_array ranges) override try {
        if (!is_sound_array(name_length, name) || !is_sound_array(ranges.count, ranges.items)) return E_INVALIDARG;
        correct_process_info record; // whole, or the list stays as it was
        record.res_id = string_ref(name, name_length).view();
        from_range_array(ranges, record.ranges);
        _records->push_back(std::move(record));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }

private:
    std::vector<correct_process_info>* _records;
};

} // namespace

HRESULT CStringSetter::SetString(u32 length, const char* chars) try {
    if (!is_sound_array(length, chars)) return E_INVALIDARG;
    *_target = string_ref(chars, length).view();
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

HRESULT CStringArraySetter::SetStrings(u32 count, const string_ref* items) try {
    if (!is_sound_array(count, items)) return E_INVALIDARG;
    const std::span list(items, count);
    if (!std::all_of(list.begin(), list.end(), is_sound_text)) return E_INVALIDARG;
    std::vector<std::string> texts; // whole, or the target stays as it was
    for (const string_ref& item : list) texts.emplace_back(item.view());
    *_target = std::move(texts);
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

STRING_ARRAY_EX::STRING_ARRAY_EX(std::vector<std::string> texts)
    : _texts(std::move(texts)), _items(_texts.begin(), _texts.end()) {
    count = count_of(_items);
    items = _items.empty() ? nullptr : _items.data();
}

HRESULT CRangesSetter::SetRanges(u32 count, const range* items) try {
    if (!is_sound_array(count, items)) return E_INVALIDARG;
    from_range_array({count, items}, *_target);
    return S_OK;
} catch (const std::bad_alloc&) {
    return out_of_memory();
}

com_ptr<ICorrectProcessInfoSetter> create_correct_info_setter(std::vector<correct_process_info>* records) {
    return com_ptr<ICorrectProcessInfoSetter>::adopt(make_com<CCorrectProcessInfoSetterBase>(records).detach());
}

} // namespace rangeherd
