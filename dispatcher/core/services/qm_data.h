#pragma once

#include <rangeherd/com_ptr.h>
#include <rangeherd/services.h>

namespace rangeherd {

// A node of the host's data tree. When the host cannot make one, writes vanish and reads give their default.
// Copies share a node that comes from "wendlebox.dll", and are snapshots of any other.
class qm_data {
public:
    qm_data();
    explicit qm_data(IHostData* object) { attach(object); }
    qm_data(const qm_data& other) : qm_data(other.get()) {}
    qm_data& operator=(const qm_data& other);

    void attach(IHostData* object);
    IHostData* get() const { return _object.get(); }

    void set_name(string_ref name);
    void set_int64(string_ref key, i64 value);
    void set_string(string_ref key, string_ref value);
    void set_child(string_ref key, const qm_data& child);

    i64 get_int64(string_ref key, i64 fallback) const;
    std::string get_string(string_ref key, std::string_view fallback) const;
    qm_data get_child(string_ref key) const;
    std::string to_text() const;

private:
    com_ptr<IHostData> _object;
};

} // namespace rangeherd
