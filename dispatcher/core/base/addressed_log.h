#pragma once

#include "dispatcher/core/base/log.h"

namespace rangeherd {

// Stands in for a logger in the LOG_ macros, and starts each line with its owner's address. It lets the helpers of a
// dispatcher speak in the dispatcher's name.
class addressed_log {
public:
    addressed_log(const logger& to, const void* owner) : _to(&to), _owner(owner) {}

    addressed_log without_address() const { return {*_to, nullptr}; }

    bool is_enabled(log_level level) const { return _to->is_enabled(level); }
    void write(log_level level, const char* file, int line, std::initializer_list<text_piece> text) const {
        if (_owner == nullptr)
            _to->write(level, file, line, text);
        else
            _to->write(level, file, line, {addressed{_owner}, join_pieces(text)});
    }

private:
    const logger* _to;
    const void* _owner;
};

} // namespace rangeherd
