/*
 * Turns raw figures into short text for a reader, with decimal doing the fixed-point rounding for
 * the others.
 */
#include "host/cli/units.h"

#include <array>
#include <iomanip>
#include <sstream>

namespace rangeherd::host {

std::string decimal(double value, int places) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(places) << value;
    return text.str();
}

std::string as_bytes(u64 bytes) {
    constexpr std::array units{" B", " KiB", " MiB", " GiB", " TiB"};
    constexpr double next_unit = 1024;
    auto value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Stops at the last unit, so huge values stay in TiB. 1536 is divided once and gives "1.5
    // KiB"; 1023 is not divided and gives "1023 B".
    for (; value >= next_unit && unit + 1 < units.size(); ++unit) value /= next_unit;
    return decimal(value, unit == 0 ? 0 : 1) + units[unit];
}

std::string as_seconds(double seconds) { return decimal(seconds, 1) + " s"; }

std::string as_share(u64 part, u64 whole) {
    return decimal(100 * static_cast<double>(part) / static_cast<double>(whole), 1) + "%";
}

} // namespace rangeherd::host
