/*
 * Exercises the map that splits a file of 500 bytes into blocks at borders and notes the pipes on
 * each block. The fixture makes three peer wrappers, build lays out needed and error ranges, and
 * blocks renders the map as text. A test builds first, then changes the map and compares the text;
 * building again replaces the earlier layout, which lets the tables run many cases on one map.
 */
#include "dispatcher/core/task/data_pipe_wrapper.h"
#include "dispatcher/range_dispatch/common/download_map.h"
#include "tests/support/plugin_test.h"
#include "tests/support/task_frame.h"

#include <rangeherd/broken_invariant.h>

namespace rangeherd::test {
namespace {

class download_map_test : public plugin_test {
protected:
    download_map_test() {
        // The wrappers get the letters A to C by their place in the list, which the pipe helper
        // and the text of blocks both rely on.
        for (int i = 0; i < 3; ++i)
            pipes.push_back(frame.wrapper_of(frame.create_pipe(frame.task.add_resource(host::kinds::peer))));
    }

    void build(std::string_view needed, std::string_view errors = "") {
        // The needed ranges lay out the whole file first, and the error ranges then add their
        // borders and marks to it. Giving {r, r} makes the block and its listed form the same.
        map.build_map_with_uncomplete(queue(needed), 500);
        std::vector<error_range> list;
        for (const range& r : ranges(errors)) list.push_back({r, r});
        map.build_map_with_error_ranges(list);
    }

    // A letter outside A to C makes at() throw instead of reading past the list.
    data_pipe_wrapper* pipe(char name) const { return pipes.at(static_cast<std::size_t>(name - 'A')); }

    // "+" marks a completed block and "!" an error block; the pipes follow a colon.
    std::string blocks() {
        std::string text;
        for (const map_item item : map) {
            text += concat(text.empty() ? "" : " ", text_of(item.bounds()), item->is_completed ? "+" : "",
                           item->is_error ? "!" : "", item->pipes.empty() ? "" : ":");
            // Letters appear in the order in which the block holds its pipes, so the expected
            // texts check that order as well.
            for (const data_pipe_wrapper* on_block : item->pipes)
                text += static_cast<char>('A' + (std::find(pipes.begin(), pipes.end(), on_block) - pipes.begin()));
        }
        return text;
    }

    task_frame frame{add_download(500).task};
    pipe_list pipes;
    download_map map{{logs::normal_dispatcher_imp2}};
};

TEST_F(download_map_test, has_a_border_at_every_end_of_a_needed_or_error_range) {
    // Error marks do not depend on need: 200-300 in the fifth case is both completed and in error.
    // A nested error range still leaves its borders, which is why 100-400 with 200-300 inside
    // gives three error blocks.
    const struct {
        const char *needed, *errors, *blocks;
    } cases[] = {
        {"0-500", "", "0-500"},
        {"0-100", "", "0-100 100-500+"},
        {"100-150 300-500", "", "0-100+ 100-150 150-300+ 300-500"},
        {"", "100-150", "0-100+ 100-150+! 150-500+"},
        {"0-200", "100-300 400-500", "0-100 100-200! 200-300+! 300-400+ 400-500+!"},
        {"0-500", "100-400 200-300", "0-100 100-200! 200-300! 300-400! 400-500"},
    };
    for (const auto& c : cases) {
        build(c.needed, c.errors);
        EXPECT_EQ(blocks(), c.blocks);
    }
}

TEST_F(download_map_test, finds_every_block_while_many_borders_come_and_go) {
    const auto expect_blocks_of = [this](u64 length) {
        for (u64 i = 0; i < 500; ++i) {
            // 137 shares no factor with 500, so the 500 steps visit each position once, in
            // scattered order.
            const u64 pos = i * 137 % 500;
            ASSERT_EQ(map.item_at(pos).bounds(), (range{pos - pos % length, length}));
        }
        EXPECT_EQ(map.border_count(), 500 / length + 1);
    };
    build("0-500");
    // 37 shares no factor with 100, so the splits hit the multiples of 5 from 0 to 495 once each,
    // out of order. That leaves 100 blocks of 5 bytes and 101 borders.
    for (u64 i = 0; i < 100; ++i) map.split_at(i * 37 % 100 * 5);
    expect_blocks_of(5);
    // Each visited block swallows its right neighbour while the loop runs, so the iteration has to
    // survive the removal of the border just ahead. The 100 blocks pair up into 50.
    for (const map_item item : map) map.absorb_next(item);
    expect_blocks_of(10);
    build("0-500");
    expect_blocks_of(500);
}

TEST_F(download_map_test, assigning_joining_and_taking_split_at_the_ends_of_the_range) {
    enum { assign, join, take };
    // Assigning replaces the pipes on the range. If it starts inside a block, the rest of that
    // block behind it loses its pipes too, as 150-400 does in the first case; if it starts at the
    // block's border, the rest keeps A and B. Joining adds the pipe beside the others, and an
    // empty range changes nothing.
    const struct {
        int operation;
        const char* bytes;
        char pipe;
        const char* blocks;
    } cases[] = {
        // before: "0-400:AB 400-500!"
        {assign, "100-150", 'C', "0-100:AB 100-150:C 150-400 400-500!"},
        {assign, "0-150", 'C', "0-150:C 150-400:AB 400-500!"},
        {assign, "0-400", 'C', "0-400:C 400-500!"},
        {assign, "300-450", 'C', "0-300:AB 300-400:C 400-450!:C 450-500!"},
        {assign, "100-100", 'C', "0-400:AB 400-500!"},
        {join, "100-150", 'C', "0-100:AB 100-150:ABC 150-400:AB 400-500!"},
        {join, "0-500", 'C', "0-400:ABC 400-500!:C"},
        {join, "500-500", 'C', "0-400:AB 400-500!"},
        {take, "100-150", 'A', "0-100:AB 100-150:B 150-400:AB 400-500!"},
        {take, "300-450", 'B', "0-300:AB 300-400:A 400-500!"},
    };
    for (const auto& c : cases) {
        build("0-500", "400-500");
        for (const char holder : {'A', 'B'}) map.enter_pipe({0, 400}, pipe(holder));
        if (c.operation == assign) map.assign_range_to_pipe(one_range(c.bytes), pipe(c.pipe));
        if (c.operation == join) map.assign_range_to_pipe1(one_range(c.bytes), pipe(c.pipe));
        // Taking B from 300-450 splits at 300 but leaves no border at 450, since B is not on
        // 400-500.
        if (c.operation == take) map.take_range_from_pipe(one_range(c.bytes), pipe(c.pipe));
        EXPECT_EQ(blocks(), c.blocks);
    }
}

TEST_F(download_map_test, range_beyond_the_end_or_on_no_map_is_a_broken_invariant) {
    // Returns the report's text instead of letting the exception end the test, so one test can
    // check three reports; "none" stands for a step that did not throw.
    const auto report_of = [](const auto& step) {
        try {
            step();
        } catch (const broken_invariant& broken) {
            return std::string(broken.what());
        }
        return std::string("none");
    };
    build("0-500");
    EXPECT_THAT(report_of([&] {
                    // Position 400 plus length 101 ends at 501, one byte past the map's last
                    // border.
                    map.assign_range_to_pipe({400, 101}, pipe('A'));
                }),
                testing::StartsWith("end_of_range != _cur_map.end() not true, detail: skarnel_assert"));
    EXPECT_THAT(report_of([&] {
                    map.enter_pipe({400, 101}, pipe('A'));
                }),
                testing::StartsWith("next_it != _cur_map.end() not true"));
    // A cleared map has no borders at all, so even a range inside the former file fails, with a
    // different report.
    map.clear();
    EXPECT_THAT(report_of([&] {
                    map.enter_pipe({0, 100}, pipe('A'));
                }),
                testing::StartsWith("next_it != _cur_map.begin() not true"));
}

} // namespace
} // namespace rangeherd::test
