/*
 * Puts a scenario and its outcome into words and tables for a reader at the terminal: an
 * introduction before the run, then figures, notes and a verdict after it. One entry of the plan
 * can stand for several copies of a task, while the report holds one element per copy, in the
 * plan's order. Much of the code here bridges that difference, by repeating the entries or by
 * cutting the report into slices. The tables are gathered as rows of text first, since their
 * column widths depend on every row.
 */
#include "host/cli/summary.h"

#include "host/cli/units.h"
#include "host/objects/resource.h"

#include <algorithm>
#include <iomanip>
#include <span>

namespace rangeherd::host {
namespace {

using table = std::vector<std::vector<std::string>>;

// The first column stands to the left, the figures to the right.
void print_table(std::ostream& out, const table& rows) {
    // The first row, the heading, fixes the number of columns. There must be at least one row, and
    // no later one may be longer, or the widths would be indexed past their end.
    std::vector<int> widths(rows.front().size());
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], static_cast<int>(row[i].size()));
    }
    out << '\n';
    for (const auto& row : rows) {
        out << std::left << std::setw(widths[0]) << row[0] << std::right;
        // The two extra places are the gap between columns; even the widest figure keeps its
        // distance from its neighbour.
        for (std::size_t i = 1; i < row.size(); ++i) out << std::setw(widths[i] + 2) << row[i];
        out << '\n';
    }
}

// Only an "s" is added, so the noun must end in a word with a regular plural: 3 and "more range"
// give "3 more ranges".
std::string counted_noun(u64 count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string seconds_or(const std::optional<double>& seconds, const char* otherwise) {
    return seconds ? as_seconds(*seconds) : otherwise;
}

std::string kind_name(i32 kind) {
    switch (protocol_of(kind)) {
    // Servers and CDN nodes share one protocol, so the kind itself has to tell them apart.
    case protocol::server: return kind < kinds::cdn ? "server" : "CDN node";
    case protocol::bt: return "torrent peer";
    case protocol::emule: return "eMule peer";
    default: return "peer";
    }
}

// The traits follow the noun in a fixed order, and only those that apply are named. Three eMule
// peers that hold a part of the file become "3 eMule peers, partial"; a single source is named
// without a number.
std::string describe(const source_setup& source) {
    const std::string noun = (source.origin ? "origin " : "") + kind_name(source.kind);
    std::string text = source.count == 1 ? noun : counted_noun(source.count, noun);
    const auto mention = [&text](bool applies, const char* trait) { text += applies ? std::string(", ") + trait : ""; };
    mention(source.passive, "passive");
    mention(!source.ranges, "no ranges");
    mention(source.udt, "UDT");
    mention(source.holds < 1, "partial");
    mention(source.fails > 0 || source.drops > 0, "flaky");
    mention(source.hangs > 0, "hanging");
    mention(source.corrupts > 0, "corrupting");
    mention(source.stalls_at.has_value(), "stalling");
    mention(source.dies_at.has_value(), "dying");
    return text;
}

std::string describe(const speed_span& speed) {
    return (speed.low == speed.high ? "" : as_bytes(speed.low) + " to ") + as_bytes(speed.high) + "/s";
}

// The scenario's entry for each task of the report.
std::vector<const task_setup*> setups_of_copies(const scenario& plan) {
    // Entries with counts 2 and 1 give A, A, B, so that an index into the report's tasks also
    // finds the setup. The pointers lead into the plan, which must outlive the result.
    std::vector<const task_setup*> setups;
    for (const task_setup& entry : plan.tasks) setups.insert(setups.end(), entry.count, &entry);
    return setups;
}

void print_tasks(std::ostream& out, const scenario& plan, const report& outcome) {
    const auto setups = setups_of_copies(plan);
    table rows{{"task", "size", "time", "best possible", "wasted", "bad blocks", "opens", "peak pipes"}};
    for (std::size_t i = 0; i < outcome.tasks.size(); ++i) {
        const task_report& task = outcome.tasks[i];
        rows.push_back({std::to_string(i + 1), as_bytes(setups[i]->size),
                        task.complete ? as_seconds(task.seconds) : "unfinished", seconds_or(task.best_seconds, "never"),
                        as_share(task.wasted_bytes, setups[i]->size), std::to_string(task.corrupt_blocks),
                        std::to_string(task.opens), std::to_string(task.peak_pipes)});
    }
    print_table(out, rows);
}

// Copies of a task share one table.
void print_sources(std::ostream& out, const std::string& heading, const task_setup& setup,
                   std::span<const task_report> copies) {
    table rows{{heading, "speed per pipe", "gave", "share", "wasted", "opens", "failures", "given up"}};
    for (std::size_t i = 0; i < setup.sources.size(); ++i) {
        // Adds up what the same source gave in each copy. This relies on every task report listing
        // its sources in the order of the setup.
        source_report sum;
        for (const task_report& copy : copies) sum += copy.sources[i];
        // The share is taken of all copies together: 50 MB from one source, for two copies of 100
        // MB, is a quarter and not a half.
        rows.push_back({describe(setup.sources[i]), describe(setup.sources[i].speed), as_bytes(sum.kept_bytes),
                        as_share(sum.kept_bytes, setup.size * copies.size()), as_bytes(sum.wasted_bytes),
                        std::to_string(sum.opens), std::to_string(sum.failures), std::to_string(sum.abandoned)});
    }
    print_table(out, rows);
}

void print_all_sources(std::ostream& out, const scenario& plan, const report& outcome) {
    // Counts the copies already passed, from 0, while the headings count from 1. Entries with
    // counts 2 and 3 are headed "tasks 1-2" and "tasks 3-5".
    std::size_t first = 0;
    for (const task_setup& entry : plan.tasks) {
        const std::string from = std::to_string(first + 1);
        const std::string which =
            entry.count == 1 ? "task " + from : "tasks " + from + "-" + std::to_string(first + entry.count);
        print_sources(out, "sources of " + which, entry, std::span(outcome.tasks).subspan(first, entry.count));
        first += entry.count;
    }
}

std::string describe_missing(const range_set& missing) {
    constexpr std::size_t most_listed = 8;
    std::vector<range> listed = missing.ranges();
    // Of 11 ranges 8 are listed and 3 are only counted; with 8 or fewer this is 0 and nothing is
    // cut. The byte total still covers the unlisted ones.
    const std::size_t unlisted = listed.size() - std::min(listed.size(), most_listed);
    listed.resize(listed.size() - unlisted);
    return as_bytes(missing.length()) + " missing, bytes " + range_set(listed).to_string() +
           (unlisted == 0 ? "" : " and " + counted_noun(unlisted, "more range"));
}

// The two costs that surprise a newcomer most, when they weigh: pipes wait for the module's first global tick,
// and at the default link rank overlap lets idle server pipes fetch what others hold.
void print_explanations(std::ostream& out, const std::string& name, const task_setup& setup, const task_report& task) {
    constexpr double notable_share = 0.1;
    const double waited = task.first_open_seconds.value_or(0);
    // The last condition matters for a task that took 0 seconds, where a wait of 0 would otherwise
    // reach the threshold.
    if (task.complete && waited >= notable_share * task.seconds && waited > 0) {
        out << name << ": " << as_seconds(waited) << " of its " << as_seconds(task.seconds)
            << " went by before the module's first global tick opened a pipe.\n";
    }
    const bool has_server_strategy = setup.type == ORDINARY_TASK && !setup.progressive && setup.link_rank == 255;
    const bool reads_through =
        std::any_of(setup.sources.begin(), setup.sources.end(), [](const source_setup& each) { return !each.ranges; });
    const bool wastes = static_cast<double>(task.wasted_bytes) >= notable_share * static_cast<double>(setup.size);
    // Bad blocks and sources without ranges can waste bytes as well. If the task has either,
    // overlap cannot be named as the cause, and nothing is said.
    if (has_server_strategy && setup.overlap && wastes && task.corrupt_blocks == 0 && !reads_through) {
        out << name << ": the " << as_share(task.wasted_bytes, setup.size)
            << " wasted came from overlap at link rank 255, where an idle pipe fetches bytes that another holds;"
            << " \"Which dispatcher\" in docs/hosting.md explains the rank.\n";
    }
}

void print_notes(std::ostream& out, const std::string& name, const task_setup& setup, const task_report& task) {
    print_explanations(out, name, setup, task);
    // The waits run parallel to the setup's jumps, as the file times below do to its files. A jump
    // without a recorded wait is called endless.
    for (std::size_t i = 0; i < setup.drags.size(); ++i) {
        out << name << ": wait after the jump to " << as_bytes(setup.drags[i].pos) << ": "
            << seconds_or(task.drag_waits[i], "endless") << '\n';
    }
    for (std::size_t i = 0; i < setup.files.size(); ++i) {
        out << name << ": file " << i << " (" << as_bytes(setup.files[i]) << ") "
            << (task.file_seconds[i] ? "whole after " + as_seconds(*task.file_seconds[i]) : "unfinished") << '\n';
    }
    if (!task.complete) out << name << ": " << describe_missing(task.missing) << '\n';
}

void print_success(std::ostream& out, const scenario& plan, const report& outcome) {
    const auto setups = setups_of_copies(plan);
    // Tasks may start at different times, so both figures are the latest end on the common clock,
    // not the longest duration: a start at 5 s with 10 s of work ends at 15 s, after one that
    // starts at 0 and takes 12 s.
    double end = 0;
    double best = 0;
    u64 size = 0;
    u64 wasted = 0;
    for (std::size_t i = 0; i < setups.size(); ++i) {
        end = std::max(end, setups[i]->start + outcome.tasks[i].seconds);
        best = std::max(best, setups[i]->start + outcome.tasks[i].best_seconds.value_or(0));
        size += setups[i]->size;
        wasted += outcome.tasks[i].wasted_bytes;
    }
    // All tasks share the link, so it sets a bound of its own: 1000 MB over 10 MB/s need 100 s,
    // even if the sources alone could do it in 40 s.
    if (plan.link) best = std::max(best, static_cast<double>(size) / static_cast<double>(*plan.link));

    out << "Complete in " << as_seconds(end) << ", " << decimal(end / best, 2) << " times the " << as_seconds(best)
        << " that the sources" << (plan.link ? " and the link" : "") << " allow at best, with "
        << as_share(wasted, size) << " wasted.\n";
}

} // namespace

void print_introduction(std::ostream& out, const scenario& plan) {
    u64 tasks = 0;
    u64 size = 0;
    u64 sources = 0;
    for (const task_setup& entry : plan.tasks) {
        tasks += entry.count;
        size += entry.count * entry.size;
        // The count is widened before the multiplication, so the product is formed in 64 bits.
        for (const source_setup& source : entry.sources) sources += u64{entry.count} * source.count;
    }
    if (!plan.about.empty()) out << plan.about << '\n';
    out << "Simulating " << counted_noun(tasks, "task") << ": " << as_bytes(size) << " from "
        << counted_noun(sources, "source") << (plan.link ? " over a link of " + as_bytes(*plan.link) + "/s" : "")
        << ", seed " << plan.seed << ". All times are virtual.\n\n";
}

void print_summary(std::ostream& out, const scenario& plan, const report& outcome) {
    // The sources are printed by walking the plan, not the report. With an empty report that walk
    // would slice tasks that are not there.
    if (!outcome.tasks.empty()) {
        print_tasks(out, plan, outcome);
        print_all_sources(out, plan, outcome);
    }
    out << '\n';

    const auto setups = setups_of_copies(plan);
    std::size_t unfinished = 0;
    for (std::size_t i = 0; i < outcome.tasks.size(); ++i) {
        print_notes(out, "Task " + std::to_string(i + 1), *setups[i], outcome.tasks[i]);
        if (!outcome.tasks[i].complete) ++unfinished;
    }
    for (const std::string& violation : outcome.violations) out << "Violation: " << violation << '\n';

    // The order matters. After a broken invariant the time limit is not to blame for unfinished
    // tasks, and print_success takes each task's seconds as its time to completion, so it may run
    // only when none is unfinished.
    if (outcome.module_is_broken) {
        out << "Stopped by a broken invariant.\n";
    } else if (unfinished != 0) {
        out << counted_noun(unfinished, "task") << " unfinished at the time limit of " << as_seconds(plan.time_limit)
            << ".\n";
    } else {
        print_success(out, plan, outcome);
    }
    // Violations are counted apart from the verdict above, since a run can complete every task and
    // still have some.
    out << (outcome.violations.empty() ? "No violations" : counted_noun(outcome.violations.size(), "violation"))
        << ". The module used " << decimal(outcome.module_cpu_ms, 1) << " ms of CPU time.\n";
}

} // namespace rangeherd::host
