#include "dispatcher/core/com/setters.h"

namespace rangeherd {
namespace {

class CCorrectProcessInfoSetterBase final : public com_object<ICorrectProcessInfoSetter> {
public:
    explicit CCorrectProcessInfoSetterBase(std::vector<correct_process_info>* records)
        : basic_com_object("CCorrectProcessInfoSetterBase"), _records(records) {}

    HRESULT RANGEHERD_CALL SetCorrectProcessInfo(u32 name_length, const char* name, range_array ranges) override {
        correct_process_info& record = _records->emplace_back();
        record.res_id = string_ref(name, name_length).view();
        from_range_array(ranges, record.ranges);
        return S_OK;
    }

private:
    std::vector<correct_process_info>* _records;
};

} // namespace

HRESULT CStringSetter::SetString(u32 length, const char* chars) {
    *_target = string_ref(chars, length).view();
    return S_OK;
}

HRESULT CStringArraySetter::SetStrings(u32 count, const string_ref* items) {
    _target->clear();
    for (const string_ref& item : std::span(items, count)) _target->emplace_back(item.view());
    return S_OK;
}

STRING_ARRAY_EX::STRING_ARRAY_EX(std::vector<std::string> texts)
    : _texts(std::move(texts)), _items(_texts.begin(), _texts.end()) {
    count = count_of(_items);
    items = _items.empty() ? nullptr : _items.data();
}

HRESULT CRangesSetter::SetRanges(u32 count, const range* items) {
    from_range_array({count, items}, *_target);
    return S_OK;
}

com_ptr<ICorrectProcessInfoSetter> create_correct_info_setter(std::vector<correct_process_info>* records) {
    return com_ptr<ICorrectProcessInfoSetter>::adopt(make_com<CCorrectProcessInfoSetterBase>(records).detach());
}

} // namespace rangeherd
