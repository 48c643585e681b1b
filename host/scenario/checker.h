// The checks of a scenario's values, each of which names the key at fault by its path.
#pragma once

#include "host/scenario/scenario.h"

namespace rangeherd::host {

// The longest time that a scenario may name: far beyond any real case, and low enough that no sum of them overflows.
inline constexpr u32 most_seconds = 10'000'000;

// Checks the keys below one path.
struct checker {
    std::string path;

    checker below(const char* list, std::size_t index) const {
        return {path + list + "[" + std::to_string(index) + "]."};
    }

    void require(bool holds, const std::string& key, const std::string& demand) const {
        if (!holds) throw scenario_error(path + key + ": " + demand);
    }

    void between(u64 value, u64 least, u64 most, const std::string& key) const {
        require(value >= least && value <= most, key,
                "must be from " + std::to_string(least) + " to " + std::to_string(most));
    }

    void time(double seconds, const std::string& key) const {
        require(seconds >= 0 && seconds <= most_seconds, key,
                "a time must be from 0 to " + std::to_string(most_seconds) + " seconds");
    }

    void positive_time(double seconds, const std::string& key) const {
        require(seconds > 0 && seconds <= most_seconds, key,
                "must be above 0 and at most " + std::to_string(most_seconds) + " seconds");
    }

    void share(double value, const std::string& key) const {
        require(value >= 0 && value <= 1, key, "must be from 0 to 1");
    }
};

} // namespace rangeherd::host
