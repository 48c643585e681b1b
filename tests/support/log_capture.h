#pragma once

#include "dispatcher/core/base/log.h"

#include <vector>

namespace rangeherd::test {

// Collects the module's log from that level up, for as long as it lives.
class log_capture {
public:
    struct line {
        std::string logger;
        std::string text;
    };

    explicit log_capture(log_level level = log_level::trace);
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;
    ~log_capture();

    // The number of lines that contain `text`.
    std::size_t count(std::string_view text) const;
    bool contains(std::string_view text) const { return count(text) != 0; }

    std::vector<line> lines;

private:
    std::string _name;
    int _level_before;
};

} // namespace rangeherd::test
