// One cycle each: the task, its pipes, and the work that each pipe has afterwards.
#include "tests/range_dispatch/server/server_task.h"
#include "tests/support/log_capture.h"

namespace rangeherd::test {
namespace {

using host::kinds::cdn;
using host::kinds::peer;

struct cycle_case {
    const char* name;
    task_state task;
    std::vector<pipe_state> pipes;
    const char* work;
};

class server_stages : public server_strategy {
protected:
    // Each case also runs with the whole log on, which must change nothing.
    void check(const std::vector<cycle_case>& cases) {
        for (const cycle_case& c : cases) {
            EXPECT_EQ(server_task(engine, c.task, c.pipes).cycle(), c.work) << c.name;
            // The first run has changed its pipes, so the second needs a task of its own. It is
            // built before the capture, which therefore covers the cycle alone and ends before the
            // task does.
            server_task logged(engine, c.task, c.pipes);
            const log_capture log;
            EXPECT_EQ(logged.cycle(), c.work) << c.name << ", logged";
        }
    }
};

// clang-format off
TEST_F(server_stages, server_pipes_take_blank_blocks_and_divide_busy_ones) {
    // Known speeds make both pipes end together: 600 bytes at 100 a second take 6 seconds, as do 2
    // to connect and 400 bytes. Holders at 300 and 10 count as 300, so 750 and 250 bytes take 2.5
    // seconds each. The blank 301 bytes of 699-1000 count as 602 and beat 600, while 300 only
    // equal it and the earlier block is divided. Three pipes of one server first split off
    // 667-1000, then halve 0-667.
    check({
        {"unmeasured pipes halve", {}, {{}, {}}, "0-500 | 500-1000"},
        {"a pipe that is still connecting is served", {}, {{.state = link::connecting}}, "0-1000"},
        {"measured pipes finish together",
         {}, {{.work = "0-1000", .speed = 100}, {.speed = 100, .connect_ms = 2000}}, "0-600 | 600-1000"},
        {"the quickest holder sets the pace",
         {}, {{.work = "0-1000", .speed = 300}, {.work = "0-1000", .speed = 10}, {.speed = 100}},
         "0-750 | 0-750 | 750-1000"},
        {"a blank block counts double", {.needed = "0-600 699-1000"}, {{.work = "0-600"}, {}}, "0-600 | 699-1000"},
        {"the first of equals wins", {.needed = "0-600 700-1000"}, {{.work = "0-600"}, {}}, "0-300 | 300-600"},
        {"only what the source holds", {}, {{.holds = "0-100"}, {.holds = "200-700"}}, "0-100 | 200-700"},
        {"a busy block must be held whole", {}, {{.work = "0-1000"}, {.holds = "500-1000"}}, "0-1000 | -"},
        {"a short block is left alone", {.needed = "0-19"}, {{.work = "0-19"}, {}}, "0-19 | -"},
        {"useless work is replaced",
         {.needed = "500-1000"}, {{.work = "0-100"}, {.work = "500-1000"}}, "750-1000 | 500-750"},
        {"requested ranges are dealt anew",
         {.requested = "200-400"}, {{.work = "0-300"}, {.work = "300-1000"}}, "0-500 | 500-1000"},
        {"pipes of one server take even shares",
         {}, {{.work = "0-1000"}, {.same_source = true}, {.same_source = true}}, "0-334 | 667-1000 | 334-667"},
    });
}

TEST_F(server_stages, lone_server_pipe_reads_on_into_the_blank_block_behind_it) {
    // Reading on needs a pipe that has the block to itself: in the last case two pipes share 0-100
    // and neither goes past 100. It ends at whatever comes first, the next pipe's work, the end of
    // what the source holds or an error range.
    check({
        {"up to the next pipe", {}, {{.work = "0-100"}, {.work = "600-1000"}}, "0-600 | 600-1000"},
        {"up to its source's end", {}, {{.holds = "0-250", .work = "0-100"}}, "0-250"},
        {"not into an error block", {.errors = "100-200"}, {{.work = "0-100"}}, "0-100"},
        {"not with company", {}, {{.work = "0-100"}, {.work = "0-100"}}, "0-100 | 0-100"},
    });
}

TEST_F(server_stages, connected_server_pipe_reads_on_from_where_it_stands) {
    // Nothing before 300 is needed, so a pipe that stands earlier must read useless bytes to go on
    // with its connection. Overlap is the permission for that: without it not even the single byte
    // from 299 is read.
    const task_state gap{.needed = "300-1000", .overlap = true};
    // 600000 less 512 KiB, which is 524288 bytes, gives 75712, the earliest place from which an
    // unmeasured pipe still reads on.
    const task_state wide_gap{.size = 700000, .needed = "600000-700000", .overlap = true};
    // A pipe twice as fast takes two thirds of the 800 bytes, 200-734, and the one it displaces
    // gets the other 266. A gap of 150 bytes takes 1.5 seconds at 100 a second, three times the
    // 500 ms of connecting, and is read through; 151 bytes are not.
    check({
        {"displaces a slower pipe, which gets a tail",
         {.needed = "200-1000"}, {{.work = "200-1000", .speed = 100}, {.at = 200, .speed = 200}}, "734-1000 | 200-734"},
        {"but not an equal one",
         {.needed = "200-1000"}, {{.work = "200-1000", .speed = 100}, {.at = 200, .speed = 100}}, "200-600 | 600-1000"},
        {"a displaced pipe keeps its other blocks",
         {.needed = "0-100 200-1000"}, {{.work = "0-1000", .speed = 100}, {.at = 200, .speed = 200}},
         "0-200 | 200-1000"},
        {"one displaced from two blocks is served once",
         {.needed = "0-400 500-1000"},
         {{.at = 0}, {.at = 500}, {.kind = cdn, .work = "0-400 500-1000", .keep_alive = false}},
         "0-400 | 500-750 | 750-1000"},
        {"shares with a peer",
         {.needed = "200-1000"}, {{.kind = peer, .work = "200-1000"}, {.at = 200}}, "200-1000 | 200-1000"},
        {"reads through what a new connection would cost",
         gap, {{.at = 150, .speed = 100, .connect_ms = 500}}, "150-1000"},
        {"but no more", gap, {{.at = 149, .speed = 100, .connect_ms = 500}}, "300-1000"},
        {"nor from where its source holds nothing",
         gap, {{.holds = "200-1000", .at = 150, .speed = 100, .connect_ms = 500}}, "300-1000"},
        {"nor without permission", {.needed = "300-1000"}, {{.at = 299, .speed = 100}}, "300-1000"},
        {"nor through an error block",
         {.needed = "300-1000", .errors = "250-260", .repaired = "250-260", .overlap = true},
         {{.at = 200}}, "300-1000"},
        {"nor with an unknown connect time", gap, {{.at = 299, .state = link::adopted}}, "300-1000"},
        {"unmeasured, through 512 KiB", wide_gap, {{.at = 75712}}, "75712-700000"},
        {"and not a byte more", wide_gap, {{.at = 75711}}, "600000-700000"},
        {"stands beyond the file", gap, {{.at = 1001}}, "300-1000"},
    });
}

TEST_F(server_stages, peers_take_pieces_of_the_length_they_expect) {
    // With a base length of 100 an unmeasured peer is filled up to 200 bytes, cut from the end of
    // a block, if it has 100 or fewer in hand. With blocks of 100, the 50 bytes of 150-200 leave
    // 150 to go, but 850 lies inside a block, so the piece starts at 900. A last block that is
    // short because the file ends there is not partial.
    check({
        {"twice its minimum from a blank block", {}, {{.kind = peer}}, "800-1000"},
        {"a fast one four times as much", {}, {{.kind = peer, .speed = 1000}}, "200-1000"},
        {"none before it is connected", {}, {{.kind = peer, .state = link::connecting}}, "-"},
        {"topped up at its minimum", {}, {{.kind = peer, .work = "0-100"}}, "0-100 900-1000"},
        {"but not above it", {}, {{.kind = peer, .work = "0-101"}}, "0-101"},
        {"a whole block goes first", {.needed = "0-101 300-1000"}, {{.kind = peer}}, "0-101"},
        {"and is topped up when short", {.needed = "0-100 300-1000"}, {{.kind = peer}}, "0-100 900-1000"},
        {"the later of equal blocks", {.needed = "0-150 300-450"}, {{.kind = peer}}, "300-450"},
        {"only what the source holds", {}, {{.kind = peer, .holds = "0-150 400-420"}}, "0-150"},
        {"cut off a server pipe", {}, {{.work = "0-1000"}, {.kind = peer}}, "0-800 | 800-1000"},
        {"never off a peer", {}, {{.kind = peer, .work = "0-1000"}, {.kind = peer}}, "0-1000 | -"},
        {"partial blocks go first",
         {.needed = "150-1000", .block_size = 100}, {{.kind = peer}}, "150-200 900-1000"},
        {"at both ends", {.needed = "150-830", .block_size = 100}, {{.kind = peer}}, "150-200 800-830"},
        {"but not the short last one",
         {.size = 950, .needed = "0-150 900-950", .block_size = 150}, {{.kind = peer}}, "0-150"},
    });
}

TEST_F(server_stages, priority_ranges_go_first) {
    // One byte over 20 MiB. At exactly 20 MiB the two server pipes pass over the priority range
    // and halve the file at 10485760.
    constexpr u64 large = 20 * MiB + 1;
    check({
        {"to peers, piece by piece", {.priority = "300-800"}, {{.kind = peer}, {.kind = peer}}, "600-800 | 400-600"},
        {"as far as nobody has them",
         {.priority = "300-800"}, {{.kind = peer, .work = "450-800"}, {.kind = peer}}, "450-800 | 300-450"},
        {"to a server pipe, in a large file",
         {.size = large, .priority = "100-200"}, {{}, {}}, "100-200 | 200-20971521"},
        {"but not in a smaller one",
         {.size = large - 1, .priority = "100-200"}, {{}, {}}, "0-10485760 | 10485760-20971520"},
    });
}

TEST_F(server_stages, only_server_is_moved_to_the_priority_ranges) {
    // All pipes of a case belong to one source. The idle second pipe takes the first range and the
    // busy one gives up 700-1000 for the next. A moved pipe ends up with that one range alone:
    // 0-400 is dropped for 700-800 even though 0-100 and 200-400 are still needed.
    check({
        {"idle pipes first, then busy ones",
         {.priority = "100-200 500-600"}, {{.work = "700-1000"}, {.same_source = true}}, "500-600 | 100-200"},
        {"unless one is reading there", {.priority = "500-600"}, {{.work = "500-1000"}}, "500-1000"},
        {"the pipe does not also read on", {.priority = "500-600"}, {{.at = 0}}, "500-600"},
        {"nor take a second range",
         {.needed = "100-1000", .priority = "300-400 600-700"}, {{.work = "0-50"}}, "300-400"},
        {"nor a blank block",
         {.needed = "0-50 100-1000", .priority = "700-800"}, {{.holds = "0-50 100-1000", .work = "60-70"}}, "700-800"},
        {"nor keep an earlier block",
         {.needed = "0-100 200-400 500-1000", .priority = "700-800"}, {{.work = "0-400"}}, "700-800"},
    });
}

TEST_F(server_stages, error_range_is_continued_or_corrected) {
    const task_state bad{.needed = "100-200", .errors = "100-200"};
    // The first pipe's resource has fetched 100-130 and 150-160 again. A peer can take the two
    // gaps, 130-150 and 160-200, while a server pipe gets 130-200 in one piece and reads 150-160 a
    // second time.
    const task_state begun{.needed = "100-200", .errors = "100-200", .repaired = "100-130 150-160"};
    // Holding 0-199 is one byte short of the range and rules a pipe out. Of two pipes at 200 the
    // earlier wins. Once a resource has begun, the range is kept for it, even while its pipe is
    // busy with 500-510 and another is idle.
    check({
        {"by the quickest server pipe", bad, {{.speed = 100}, {.speed = 200}, {.speed = 200}}, "- | 100-200 | -"},
        {"the first of those that cannot be judged", bad, {{}, {}}, "100-200 | -"},
        {"that holds all of it", bad, {{.holds = "0-199"}, {}}, "- | 100-200"},
        {"before any peer", bad, {{.kind = peer, .speed = 1000}, {}}, "- | 100-200"},
        {"even by a peer that still has work",
         {.needed = "0-50", .errors = "100-200"}, {{.kind = peer, .work = "0-50"}}, "0-50 100-200"},
        {"a peer continues with the gaps", begun, {{.kind = peer}, {.speed = 1000}}, "130-150 160-200 | -"},
        {"a server pipe with their envelope", begun, {{.at = 0}, {.speed = 1000}}, "130-200 | -"},
        {"others wait for the resource that began",
         {.needed = "100-200 500-510", .errors = "100-200", .repaired = "100-130"}, {{.work = "500-510"}, {}},
         "500-510 | -"},
        {"a finished repair is left alone",
         {.needed = "", .errors = "100-200", .repaired = "100-200", .overlap = true}, {{}, {}}, "- | -"},
    });
}

TEST_F(server_stages, idle_pipes_overlap_error_ranges) {
    const task_state bad{.needed = "100-200 500-515", .errors = "100-200", .overlap = true};
    const pipe_state fast{.holds = "0-200", .speed = 200};
    // A replacement needs a strictly higher speed, 200 against 50 but not against 200, and of two
    // pipes at 50 the later gives way. The slower peer loses 0-500 only and keeps 500-900.
    check({
        {"before ordinary blocks, two to a range",
         bad, {{.work = "500-515"}, {}, {}, {}}, "500-515 | 100-200 | 100-200 | 500-515"},
        {"one to a resource", bad, {{.holds = "0-200"}, {.same_source = true, .holds = "0-200"}}, "100-200 | -"},
        {"the slowest server pipe is replaced",
         bad, {{.work = "100-200", .speed = 50}, {.work = "100-200", .speed = 100}, fast}, "- | 100-200 | 100-200"},
        {"but not by its equal",
         bad, {{.work = "100-200", .speed = 200}, {.work = "100-200", .speed = 200}, fast}, "100-200 | 100-200 | -"},
        {"the later of two equally slow ones",
         bad, {{.work = "100-200", .speed = 50}, {.work = "100-200", .speed = 50}, fast}, "100-200 | - | 100-200"},
        {"a peer replaces a peer",
         {.needed = "0-900", .errors = "0-500 500-900", .overlap = true},
         {{.kind = peer, .work = "0-900", .speed = 100}, {.kind = peer, .work = "0-900", .speed = 50},
          {.kind = peer, .speed = 200}}, "0-900 | 500-900 | 0-500"},
    });
}

TEST_F(server_stages, idle_pipes_overlap_blocks_too_short_to_divide) {
    const task_state last_block{.needed = "0-15", .overlap = true};
    // With a second block left, two pipes to a block are the limit, while the last block alone
    // takes all three. The newcomers hold only 0-15, or they could take 500-515, which nobody
    // works on.
    const task_state two_blocks{.needed = "0-15 500-515", .overlap = true};
    const pipe_state slow{.work = "0-15", .speed = 10};
    const pipe_state steady{.work = "0-15", .speed = 100};
    // A source with 0-14 lacks the last byte, so its pipe stays out. A peer with a base length of
    // 100 expects 200 bytes: 300-500 fits and 0-201 is one too long.
    check({
        {"all share the last block", last_block, {steady, {}, {}}, "0-15 | 0-15 | 0-15"},
        {"two to a block otherwise", two_blocks, {steady, {.holds = "0-15"}, {.holds = "0-15"}}, "0-15 | 0-15 | -"},
        {"one to a resource", last_block, {steady, {.same_source = true}}, "0-15 | -"},
        {"only whole blocks", last_block, {steady, {.holds = "0-14"}}, "0-15 | -"},
        {"the slowest is replaced", two_blocks, {slow, steady, {.holds = "0-15", .speed = 20}}, "- | 0-15 | 0-15"},
        {"but not by its equal", two_blocks, {slow, steady, {.holds = "0-15", .speed = 10}}, "0-15 | 0-15 | -"},
        {"a peer joins a block of the length it expects",
         {.needed = "0-201 300-500", .overlap = true}, {{.kind = peer, .work = "0-201 300-500"}, {.kind = peer}},
         "0-201 300-500 | 300-500"},
    });
}

TEST_F(server_stages, file_of_unknown_size_is_given_whole) {
    const task_state open{.size = 0, .needed = "100-end"};
    // With overlap the idle pipes join from 100, and the busy one keeps its 50-end although that
    // starts too early. Without an open end nothing is given out, not even the error range 0-50.
    check({
        {"to the first pipe that can download", open, {{.holds = ""}, {}, {}}, "- | 100-end | -"},
        {"unless one is at work", open, {{}, {.work = "100-end"}}, "- | 100-end"},
        {"to every idle one, with overlap",
         {.size = 0, .needed = "100-end", .overlap = true}, {{}, {.work = "50-end"}, {}}, "100-end | 50-end | 100-end"},
        {"no size and no open end", {.size = 0, .needed = "0-100", .errors = "0-50"}, {{}}, "-"},
    });
}

TEST_F(server_stages, file_of_unknown_size_is_given_with_its_open_end) {
    server_task open(engine, {.size = 0, .needed = "100-end", .overlap = true}, {{}, {}});
    open.cycle();
    // The text from cycle shows only that a range is open. This compares the range itself, which
    // must start at 100 and carry length_to_end as its length.
    for (const host::pipe* pipe : open.pipes)
        EXPECT_THAT(pipe->last_change, testing::ElementsAre(range{100, length_to_end}));
}
// clang-format on

} // namespace
} // namespace rangeherd::test
