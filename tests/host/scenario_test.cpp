/*
 * Checks how scenarios are read: a full one survives being parsed and written back, a faulty one
 * is refused with the path of the key at fault, and the host's table of module keys agrees with
 * the settings page. The tests of single faults start from the full text, replace one value by its
 * JSON pointer and compare the start of the complaint, so that text must itself stay valid. For
 * the last test, table and page are both turned into lines of store, section, key and rule, and
 * compared as sets.
 */
#include "host/scenario/module_keys.h"
#include "host/scenario/scenario.h"

#include <fstream>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace rangeherd::host {
namespace {

using nlohmann::json;

// Its values depend on each other: the files add up to the size, 9663676400 + 16 = 9663676416,
// which needs more than 32 bits, and "hangs" stands at the second source because it is refused at
// a passive one. The fault tables below count on these numbers.
constexpr const char* every_key = R"({
    "about": "all", "seed": 7, "start_tick": 0, "time_limit": 60.5, "link": 5000, "reentrant": true,
    "settings": {"env": {"user_download_speed_limit": -1, "statistic_rangeherd_switch": true},
                 "dispatch": {"output_dispatch_stat_path": "x"}},
    "statistics": {"autonomous_lan": {"network_condition": 1}},
    "congestion": [[1, 2.5, 2]],
    "engine": {"dispatch_on_size": false, "offer_again": false, "time_out": false, "connect_time_out": false,
               "one_corrector": false},
    "tasks": [{
        "size": 9663676416, "count": 2, "start": 3, "type": 1, "block_size": 1024, "link_rank": 80,
        "overlap": false, "size_known": false, "priority": [[10, 20]], "progressive": true, "drags": [[4, 500]],
        "files": [9663676400, 16], "file_order": [1, 0],
        "sources": [{
            "kind": 300, "count": 3, "speed": [10, 20], "connect_ms": 30, "max_pipes": 2, "origin": true,
            "ranges": false, "udt": true, "holds": 0.5, "passive": true, "joins_at": 5, "fails": 0.1,
            "drops": 0.2, "corrupts": 0.3, "stalls_at": 0, "dies_at": 9
        }, {"kind": 0, "speed": 1, "hangs": 0.4}]
    }]
})";

// Gives the parser's message, or "accepted" when there is none. An exception of another type is
// not caught and fails the test that called.
std::string complaint_about(const std::string& text) {
    try {
        parse_scenario(text);
    } catch (const scenario_error& error) {
        return error.what();
    }
    return "accepted";
}

TEST(scenario_file, every_key_is_read_and_written_back) {
    // Comparing parsed values leaves out spacing and the order of keys. The writer must still keep
    // the short forms, such as a speed of 1 instead of a pair, and must not add keys that the text
    // left out.
    EXPECT_EQ(json::parse(to_json(parse_scenario(every_key))), json::parse(every_key));
}

TEST(scenario_file, a_fault_is_named_by_its_key) {
    // Each complaint is only the beginning of the message. Some values sit right at a border: a
    // drag to 9663676416 is one past the last byte, and 18446744073709551616 is 2^64, which the
    // JSON library can hold only as a floating-point number. With a count of 2000, the 4 sources
    // of a task make 8000, within the 16384 allowed, but their 16 pipes a task make 32000.
    const struct {
        const char* at;
        const char* value;
        const char* complaint;
    } faults[] = {
        {"/sede", "1", "sede: unknown key"},
        {"/tasks/0/sources/1/sped", "1", "tasks[0].sources[1].sped: unknown key"},
        {"/tasks/0/sources/1", R"({"kind": 1})", "tasks[0].sources[1].speed: missing"},
        {"/tasks/0/size", "-5", "tasks[0].size: must be 0 or more"},
        {"/tasks/0/size", "0", "tasks[0].size: must be from 1 to"},
        {"/tasks/0/size", R"("big")", "tasks[0].size: must be a whole number"},
        {"/tasks/0/link_rank", "256", "tasks[0].link_rank: must be at most 255"},
        {"/tasks/0/block_size", "0", "tasks[0].block_size: must be from 1 to"},
        {"/tasks/0/files/1", "17", "tasks[0].files: add up to 9663676417, but the size is 9663676416"},
        {"/tasks/0/file_order", "[1, 1]", "tasks[0].file_order: must name each"},
        {"/tasks/0/priority/0", "[10]", "tasks[0].priority[0]: must be [pos, length]"},
        {"/tasks/0/drags/0/1", "9663676416", "tasks[0].drags: must lie within the file"},
        {"/tasks/0/sources/0/speed", "[2, 1]", "tasks[0].sources[0].speed: low must not"},
        {"/tasks/0/sources/0/fails", "1.5", "tasks[0].sources[0].fails: must be from 0 to 1"},
        {"/tasks/0/sources/0/dies_at", "-1", "tasks[0].sources[0].dies_at: a time must be"},
        {"/tasks/0/sources/0/hangs", "0.5", "tasks[0].sources[0].hangs: a passive source calls"},
        {"/tasks/0/count", "16000", "tasks: more than 16384 sources"},
        {"/settings/env/user_download_speed_limit", "[]", "settings.env.user_download_speed_limit: must be"},
        {"/tasks/0/count", "2000",
         "tasks: the sources allow 32000 pipes at once, more than the engine's room for 16384"},
        {"/tasks/0/size", "18446744073709551616", "tasks[0].size: must be at most 18446744073709551615"},
        {"/tasks/0/sources/1/speed", "0", "tasks[0].sources[1].speed: must be 1 or more"},
        {"/tasks/0/sources/0/speed", "[0, 20]", "tasks[0].sources[0].speed: must be 1 or more"},
        {"/tasks/0/sources/1/kind", "9999", "tasks[0].sources[1].kind: must be a resource type code"},
        {"/tasks/0/sources/1/kind", "500", "tasks[0].sources[1].kind: must be a resource type code"},
        {"/time_limit", "0", "time_limit: must be above 0"},
        {"/engine/time_outs", "false", "engine.time_outs: unknown key"},
        {"", "[]", "the scenario must be an object"},
    };
    for (const auto& fault : faults) {
        json text = json::parse(every_key);
        // Indexing by a pointer creates a key that is not there, which is how the misspelt ones
        // get in; the empty pointer replaces the whole document.
        text[json::json_pointer(fault.at)] = json::parse(fault.value);
        EXPECT_THAT(complaint_about(text.dump()), testing::StartsWith(fault.complaint));
    }
    // Given as raw text, since dump only writes valid JSON. The text breaks off in its second
    // line, and the message must say so.
    EXPECT_THAT(complaint_about("{\n\"tasks\": ["), testing::StartsWith("not valid JSON: parse error at line 2"));

    // A key given twice, which JSON itself allows.
    const std::pair<const char*, const char*> repeats[] = {
        {R"({"seed": 1, "tasks": [], "seed": 2})", "seed: given twice"},
        {R"({"tasks": [{"size": 1, "sources": [{"kind": 1, "speed": 1}, {"kind": 1, "speed": 1, "kind": 0}]}]})",
         "tasks[0].sources[1].kind: given twice"},
        {R"({"settings": {"env": {"a": 1}, "lan": {"a": 1}, "env": {}}, "tasks": []})", "settings.env: given twice"},
    };
    // These texts go in unparsed, because a json object keeps one value per key and would lose the
    // repeat. In the last one "a" stands in two sections, which is no fault; only "env" comes
    // twice within one object.
    for (const auto& [text, complaint] : repeats) EXPECT_EQ(complaint_about(text), complaint);
}

TEST(scenario_file, a_seed_on_the_command_line_is_digits_within_64_bits) {
    EXPECT_EQ(seed_from_text("0"), 0U);
    EXPECT_EQ(seed_from_text("18446744073709551615"), ~u64{0});
    // The first is one above the largest 64-bit number. Blanks and signs are listed because the
    // usual C conversions such as strtoull would let them through.
    for (const char* wrong : {"18446744073709551616", "-5", "abc", "", "1e3", " 1", "+1", "1 "})
        EXPECT_EQ(seed_from_text(wrong), std::nullopt) << wrong;
}

TEST(scenario_file, a_module_value_is_checked_against_its_key) {
    // Cases lie on both sides of each border: 60 is the last sample count allowed for a peer, and
    // 4294967295 the last connection limit. There -1 means no limit, while 0 and -2 are refused. A
    // key without a range still has to fit in 32 bits. A section is known only within its own
    // store, so "dispatch_config" is refused under "statistics".
    const struct {
        const char* at;
        const char* value;
        const char* complaint;
    } cases[] = {
        {"/settings/dispatch_config/peer_speed_calc_sample_count", "-1",
         "settings.dispatch_config.peer_speed_calc_sample_count: must be from 1 to 60"},
        {"/settings/dispatch_config/down_speed_calc_sample_count", "0",
         "settings.dispatch_config.down_speed_calc_sample_count: must be from 1 to 3600"},
        {"/settings/dispatch_config/_avg_down_speed_calc_sample_count", "3601",
         "settings.dispatch_config._avg_down_speed_calc_sample_count: must be from 1 to 3600"},
        {"/settings/dispatch_config/peer_speed_calc_sample_count", "1", "accepted"},
        {"/settings/dispatch_config/peer_speed_calc_sample_count", "60", "accepted"},
        {"/settings/env/user_global_udt_connection_limit", "0",
         "settings.env.user_global_udt_connection_limit: must be from 1 to 4294967295, or -1 for no limit"},
        {"/settings/env/user_global_udt_connection_limit", "-2", "settings.env.user_global_udt_connection_limit"},
        {"/settings/env/user_global_udt_connection_limit", "4294967296",
         "settings.env.user_global_udt_connection_limit"},
        {"/settings/env/user_global_udt_connection_limit", "4294967295", "accepted"},
        {"/settings/env/user_global_udt_connection_limit", "-1", "accepted"},
        {"/settings/dispatch_config/small_file_size", "-1", "accepted"}, // a key without a range
        {"/settings/dispatch_config/small_file_size", "4294967296",
         "settings.dispatch_config.small_file_size: must fit in 32 bits"},
        {"/settings/dispatch_config/dispatch_period", "\"2\"",
         "settings.dispatch_config.dispatch_period: must be a whole number"},
        {"/settings/env/speed_limit", "1", "settings.env.speed_limit: unknown key"},
        {"/settings/envv", "{}", "settings.envv: unknown section"},
        {"/settings/debug/is_diagnose_mode", "1", "settings.debug.is_diagnose_mode: must be true or false"},
        {"/settings/dispatch/output_dispatch_stat_path", "5",
         "settings.dispatch.output_dispatch_stat_path: must be a text"},
        {"/statistics/member_cdn_dispatcher/max_fail_times_score", "499",
         "statistics.member_cdn_dispatcher.max_fail_times_score: must be from 500 to 10000"},
        {"/statistics/normal_connect_dispatch/bandwidth_division_small_middle", "5000", "accepted"},
        {"/statistics/normal_connect_dispatch/use_member_dispatch", "true",
         "statistics.normal_connect_dispatch.use_member_dispatch: unknown key"},
        {"/statistics/dispatch_config/dispatch_period", "2", "statistics.dispatch_config: unknown section"},
    };
    for (const auto& each : cases) {
        json text = json::parse(every_key);
        text[json::json_pointer(each.at)] = json::parse(each.value);
        // The key and value are printed on failure, as "accepted" alone would not tell which case
        // it was.
        EXPECT_THAT(complaint_about(text.dump()), testing::StartsWith(each.complaint))
            << each.at << " = " << each.value;
    }
}

// Each word between backticks, with the text that follows it.
std::vector<std::pair<std::string, std::string_view>> backticked(std::string_view text) {
    std::vector<std::pair<std::string, std::string_view>> words;
    for (std::size_t open = text.find('`'); open != std::string_view::npos; open = text.find('`', open)) {
        const std::size_t close = text.find('`', open + 1);
        // A backtick without a partner ends the search; the words found before it are kept.
        if (close == std::string_view::npos) break;
        // The word is copied, but the rest is a view, so the text must outlive the result. For
        // "`a` only `b`" the pairs are a with " only `b`" and b with nothing.
        words.emplace_back(text.substr(open + 1, close - open - 1), text.substr(close + 1));
        // Going on behind the closing backtick keeps it from being taken as the next opening one.
        open = close + 1;
    }
    return words;
}

// "store section key rule"
std::string entry(std::initializer_list<std::string_view> words) {
    std::string line;
    for (const std::string_view word : words) line.append(line.empty() ? "" : " ").append(word);
    return line;
}

// Splits "| a | b |" into "a" and "b": the first bar is dropped and each cell loses one character
// on either side. A row must therefore start with a bar and pad its cells with one blank, and a
// cell may not be wholly empty, as substr(1) would throw.
std::vector<std::string> cells_of(const std::string& row) {
    std::vector<std::string> cells;
    std::stringstream rest(row.substr(1));
    for (std::string cell; std::getline(rest, cell, '|');) cells.push_back(cell.substr(1, cell.size() - 2));
    return cells;
}

// The settings page, read as its tables and its lists of keys without effect.
std::set<std::string> keys_on_the_settings_page() {
    // A page that cannot be opened gives an empty set, which the caller's checks then reject.
    std::ifstream page(RANGEHERD_SETTINGS_PAGE);
    std::set<std::string> found;
    // These carry over from line to line: a heading sets the store or the sections, a table's head
    // sets the columns, and the rows below are read by them until the next one.
    std::string store, line, paragraph;
    std::vector<std::string> sections, columns;
    const auto add = [&](const std::vector<std::string>& in, const std::string& key, const std::string& rule) {
        for (const std::string& section : in) found.insert(entry({store, section, key, rule}));
    };
    while (std::getline(page, line)) {
        // A "### " heading does not match here, as its third character is not a blank.
        if (line.starts_with("## ")) store = line.find("Settings") != std::string::npos ? "settings" : "statistics";
        if (line.starts_with("### ")) {
            sections.clear();
            // One heading may name several sections, and each row below it then counts for all of
            // them.
            for (const auto& [word, after] : backticked(line)) sections.push_back(word);
        }
        if (line.starts_with("| Key")) columns = cells_of(line);
        // Only rows that begin with a key in backticks are read, which passes over the head and
        // the dashes under it.
        if (line.starts_with("| `")) {
            std::map<std::string, std::string> cell;
            const std::vector<std::string> cells = cells_of(line);
            // Cells are found by the name of their column, so tables may differ in their columns;
            // one that a table lacks reads as empty.
            for (std::size_t i = 0; i < cells.size() && i < columns.size(); ++i) cell[columns[i]] = cells[i];
            const auto effect = backticked(cell["Effect"]);
            // "In `x` only" ties the key to section x instead of all sections in the heading. The
            // start is tested first because front() needs a word to have been found.
            const bool is_one = cell["Effect"].starts_with("In `") && effect.front().second.starts_with(" only");
            // Whichever of the two columns the table has gives the range; with neither filled, the
            // rule is "any".
            const std::string range = cell["Range"] + cell["Bounds"];
            const std::string& unit = cell["Unit"];
            add(is_one ? std::vector{effect.front().first} : sections, backticked(cell["Key"]).front().first,
                unit == "bool"   ? "flag"
                : unit == "text" ? "text"
                : range.empty()  ? "any"
                                 : range);
        }
        // Lines are gathered up to an empty one, since a list of keys may run over several lines.
        // A list at the end of the page therefore needs an empty line after it.
        paragraph += line + " ";
        if (!line.empty()) continue;
        if (const std::size_t from = paragraph.find("No effect"); from != std::string::npos) {
            // The view is taken of the paragraph itself, as the pairs point into it; a substring
            // made on the spot would be gone before the loop reads them.
            for (const auto& [word, after] : backticked(std::string_view(paragraph).substr(from))) {
                const bool is_flag = after.starts_with(" (true") || after.starts_with(" (false");
                // Only a word followed by a bracket is a key; other words in backticks belong to
                // the prose. "`a` (true)" gives a flag, "`b` (5)" gives "any".
                if (after.starts_with(" (")) add(sections, word, is_flag ? "flag" : "any");
            }
        }
        paragraph.clear();
    }
    return found;
}

// Writes a rule the way the page does, so that the two can be compared as text: from 1 to 60
// becomes "1–60", with the page's long dash.
std::string rule_text(const value_rule& rule) {
    if (rule.kind != value_kind::integer) return rule.kind == value_kind::boolean ? "flag" : "text";
    // Must come before the bounds are written: the page leaves the range of such a key empty,
    // which is read as "any".
    if (rule == value_rule(value_rule::lowest, value_rule::no_limit)) return "any";
    const auto bound = [](i64 value) { return value == value_rule::no_limit ? "no limit" : std::to_string(value); };
    return bound(rule.min) + "\u2013" + bound(rule.max);
}

// The host checks a scenario against its own table, as it sees no module header; the page is the module's word.
TEST(scenario_file, the_module_keys_are_those_of_the_settings_page) {
    std::set<std::string> table;
    for (const module_key& each : module_keys()) {
        const std::string store = each.store == value_store_kind::settings ? "settings" : "statistics";
        for (const char* section : each.sections) table.insert(entry({store, section, each.key, rule_text(each.rule)}));
    }
    std::set<std::string> page = keys_on_the_settings_page();
    // One stored value feeds two borders, each with its own bounds; the host takes either.
    for (const char* section : {"normal_connect_dispatch", "member_cdn_dispatcher"}) {
        const std::string twice = std::string("statistics ") + section + " bandwidth_division_small_middle ";
        // Erasing must hit exactly one entry, so a change of this wording on the page fails here.
        // The wider range replaces it, as that is what the host's table holds.
        ASSERT_EQ(page.erase(twice + "100\u20131000 and 100\u20135000"), 1U);
        page.insert(twice + "100\u20135000");
    }
    // Keeps the comparison from passing on two sets that are nearly empty, should the page's
    // layout change and its rows no longer be recognised.
    EXPECT_GT(page.size(), 100U);
    EXPECT_EQ(table, page);
}

} // namespace
} // namespace rangeherd::host
