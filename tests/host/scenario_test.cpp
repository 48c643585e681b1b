#include "host/scenario/scenario.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

namespace rangeherd::host {
namespace {

using nlohmann::json;

constexpr const char* every_key = R"({
    "about": "all", "seed": 7, "start_tick": 0, "time_limit": 60.5, "link": 5000, "reentrant": true,
    "settings": {"env": {"number": -1, "flag": true, "text": "x"}}, "statistics": {"lan": {"level": 1}},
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

std::string complaint_about(const std::string& text) {
    try {
        parse_scenario(text);
    } catch (const scenario_error& error) {
        return error.what();
    }
    return "accepted";
}

TEST(scenario_file, every_key_is_read_and_written_back) {
    EXPECT_EQ(json::parse(to_json(parse_scenario(every_key))), json::parse(every_key));
}

TEST(scenario_file, a_fault_is_named_by_its_key) {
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
        {"/settings/env/number", "[]", "settings.env.number: must be"},
        {"/engine/time_outs", "false", "engine.time_outs: unknown key"},
        {"", "[]", "the scenario must be an object"},
    };
    for (const auto& fault : faults) {
        json text = json::parse(every_key);
        text[json::json_pointer(fault.at)] = json::parse(fault.value);
        EXPECT_THAT(complaint_about(text.dump()), testing::StartsWith(fault.complaint));
    }
    EXPECT_THAT(complaint_about("{\n\"tasks\": ["), testing::StartsWith("not valid JSON: parse error at line 2"));
}

} // namespace
} // namespace rangeherd::host
