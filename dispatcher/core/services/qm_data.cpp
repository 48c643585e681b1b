#include "dispatcher/core/services/qm_data.h"

#include "dispatcher/core/com/interface_module.h"
#include "dispatcher/core/com/setters.h"
#include "dispatcher/core/services/host_root.h"

namespace rangeherd {
namespace {

com_ptr<IHostData> create_host_data() {
    void* object = nullptr;
    if (FAILED(get_host()->CreateObject(CLSID_HostData, IHostData::iid, &object))) return {};
    return com_ptr<IHostData>::adopt(static_cast<IHostData*>(object));
}

} // namespace

qm_data::qm_data() : _object(create_host_data()) {}

qm_data& qm_data::operator=(const qm_data& other) {
    if (this != &other) attach(other.get());
    return *this;
}

void qm_data::attach(IHostData* object) {
    if (object == nullptr) {
        if (_object) _object->Clear();
    } else if (interface_module_name(object) == "wendlebox.dll") {
        _object = com_ptr(object);
    } else {
        if (!_object) _object = create_host_data();
        if (_object) object->CopyTo(_object.get());
    }
}

void qm_data::set_name(string_ref name) {
    if (_object) _object->SetName(name);
}

void qm_data::set_int64(string_ref key, i64 value) {
    if (_object) _object->SetInt64(key, value);
}

void qm_data::set_string(string_ref key, string_ref value) {
    if (_object) _object->SetString(key, value);
}

void qm_data::set_child(string_ref key, const qm_data& child) {
    if (_object && child._object) _object->SetChild(key, child.get());
}

i64 qm_data::get_int64(string_ref key, i64 fallback) const {
    i64 value = 0;
    return _object && SUCCEEDED(_object->GetInt64(key, &value)) ? value : fallback;
}

std::string qm_data::get_string(string_ref key, std::string_view fallback) const {
    std::string value(fallback);
    CStringSetter setter(&value);
    if (_object && FAILED(_object->GetString(key, &setter))) value = fallback;
    return value;
}

qm_data qm_data::get_child(string_ref key) const {
    com_ptr<IHostData> child;
    if (_object) _object->GetChild(key, child.put());
    return qm_data(child.get());
}

std::string qm_data::to_text() const {
    std::string text;
    CStringSetter setter(&text);
    if (_object) _object->ToText(&setter);
    return text;
}

} // namespace rangeherd
