#pragma once

#include "dispatcher/core/base/log.h"

namespace rangeherd {

// Stands in for a logger in the LOG_ macros, and starts each line with the address of the dispatcher. The phases of
// a cycle are objects of their own, but they all speak in its name.
class connect_log {
public:
    connect_log(const logger& to, const void* owner) : _to(&to), _owner(owner) {}

    bool is_enabled(log_level level) const { return _to->is_enabled(level); }
    void write(log_level level, const char* file, int line, std::initializer_list<text_piece> text) const {
        _to->write(level, file, line, {addressed{_owner}, join_pieces(text)});
    }

    const logger& without_address() const { return *_to; }

private:
    const logger* _to;
    const void* _owner;
};

} // namespace rangeherd
