/*
 * Shows a running simulation as occasional lines of text with a small map of the bytes. Each step
 * is offered to after_step, which looks only at whole virtual seconds and at the end, joins all
 * downloads into one picture, and prints if enough has changed or the silence has lasted. The time
 * and byte count of the last printed line are kept between calls; they decide when the next is due
 * and give its speed.
 */
#include "host/cli/progress.h"

#include "host/cli/units.h"

#include <iomanip>

namespace rangeherd::host {
namespace {

constexpr u64 map_cells = 48;
constexpr u64 lines_per_file = 12;
constexpr u64 shortest_silence_ms = 20'000;

// All tasks, end to end.
struct picture {
    u64 size = 0;
    range_set missing;
    u32 open_pipes = 0;
};

picture picture_of(const simulation& running) {
    picture all;
    for (const download& task : running.downloads()) {
        const range file{0, task.setup().size};
        // Offsets are shifted by the sizes of the tasks before: after a task of 100 bytes, a gap
        // at 10 in the next one lands at 110.
        for (const range& bytes : task.state().needed.within(file))
            all.missing.add({all.size + bytes.pos, bytes.length});
        for (const auto& each : task.connections()) {
            if (each->face().is_open()) ++all.open_pipes;
        }
        all.size += file.length;
    }
    return all;
}

std::string map_of(const picture& all) {
    std::string map;
    // There are never more cells than bytes, so no cell is empty, and a size of 0 gives an empty
    // map. Neighbours share their border formula, so they leave no gap: of 100 bytes, the first
    // two cells cover 0 to 2 and 2 to 4.
    const u64 cells = std::min(map_cells, all.size);
    for (u64 i = 0; i < cells; ++i) {
        const range cell = range::between(all.size * i / cells, all.size * (i + 1) / cells);
        const u64 missing = all.missing.within(cell).length();
        if (missing == 0) {
            map += '#';
        } else if (missing <= cell.length / 2) {
            map += '+';
        } else {
            map += missing < cell.length ? '-' : '.';
        }
    }
    return map;
}

void print_line(std::ostream& out, const std::string& time, const std::string& done, const std::string& speed,
                const std::string& pipes, const std::string& map) {
    out << std::setw(8) << time << std::setw(8) << done << std::setw(13) << speed << std::setw(7) << pipes << "  "
        << map << std::endl;
}

} // namespace

void progress_display::after_step(const simulation& running) {
    if (running.now() % ms_per_second != 0 && !running.is_over()) return;
    const picture all = picture_of(running);
    const u64 bytes = all.size - all.missing.length();
    const u64 gained = bytes - std::min(bytes, _shown_bytes); // a bad block takes some away
    // If the last line came at 10 s, a silent one is due at 30 s; if it came at 60 s, at 120 s.
    const u64 silence = running.now() - _shown_at;

    // While nothing moves, the lines come ever more rarely.
    const bool is_due = gained > all.size / lines_per_file || silence >= std::max(shortest_silence_ms, _shown_at);
    if (!is_due && !running.is_over()) return;

    if (_shown_at == 0) print_line(_out, "time", "done", "speed", "pipes", "file (. none  - some  + most  # all)");
    print_line(_out, as_seconds(to_seconds(running.now())), as_share(bytes, all.size),
               as_bytes(gained * ms_per_second / silence) + "/s", std::to_string(all.open_pipes), map_of(all));
    _shown_at = running.now();
    _shown_bytes = bytes;
}

} // namespace rangeherd::host
