/*
 * Plays a torrent of four files in progressive mode and checks which ranges the pipes get, in
 * which order, as the list of files changes, data arrives or errors are reported. Positions in the
 * expected texts are in KiB. The files do not begin on block borders, so neighbours share blocks
 * of 64 KiB, and much of what is expected follows from that.
 */
#include "tests/progressive/play/play_test.h"

namespace rangeherd::test {
namespace {

using testing::StartsWith;

// Its files lie at 0-100, 100-100, 100-1000 and 1000-2000.
class bt_play : public play_test {
protected:
    bt_play() {
        create(2000 * KiB, BT_TASK);
        const std::array<bt_file_entry, 4> files{{{100 * KiB}, {0}, {900 * KiB}, {1000 * KiB}}};
        const bt_seed_record record{.file_count = count_of(files), .files = files.data()};
        downloads.front().player()->SetBtSeedFileInfo(&record, 0);
    }

    void set_order(const std::vector<u32>& order) {
        downloads.front().player()->SetBtFilePriority(count_of(order), order.data());
    }

    void play_in_order(const std::vector<u32>& order) {
        set_order(order);
        begin_playing();
    }

    // What one pipe is given until it gets no more, with touching ranges joined.
    static std::string fetch_all(host::pipe& pipe) {
        std::vector<range> fetched;
        for (ask(pipe); const auto work = pipe.next_work(); ask(pipe)) {
            // Joins a piece only to the one just before it, so the text shows the order of
            // fetching. Pieces must be whole KiB, as the divisions drop any rest.
            if (fetched.empty() || fetched.back().end() * KiB != work->pos) fetched.push_back({work->pos / KiB, 0});
            fetched.back().length += work->length / KiB;
            pipe.receive(*work);
        }
        return text_of(fetched);
    }
};

TEST_F(bt_play, fetches_the_listed_files_in_order_each_to_the_end_of_its_last_block) {
    // 99 names no file and is passed over. File 1 is empty at 100, yet reaches to the end of its
    // block at 128, which leaves 0-100 for file 0.
    play_in_order({3, 99, 1, 0});
    EXPECT_EQ(fetch_all(peer()), "1000-2000 100-128 0-100");
}

TEST_F(bt_play, takes_the_size_from_the_files_when_the_task_has_none) {
    task().file_size = 0;
    task().needed = {range{}};
    play_in_order({3, 0});
    EXPECT_EQ(fetch_all(peer()), "1000-2000 0-128");
}

TEST_F(bt_play, clears_the_pipes_and_dispatches_nothing_without_a_list) {
    host::pipe& pipe = peer();
    // Work from before playing began, which must be gone although no list has been set.
    pipe.assigned = {kib("0-500")};
    begin_playing();
    EXPECT_EQ(ask(pipe), "");

    set_order({2});
    EXPECT_EQ(work_of(pipe), "100-116");
    set_order({});
    EXPECT_EQ(ask(pipe), "");
}

TEST_F(bt_play, a_new_order_moves_the_pipes_at_once) {
    play_in_order({0, 3});
    host::pipe& removed = peer();
    host::pipe& pipe = peer();
    ask(removed);
    ask(pipe);
    bridge().RemoveResource(&removed.source);

    // Byte range 100-101 arrives in the middle of the switch, so the work given out must begin at
    // 101.
    on_next_change(pipe, [&] { pipe.receive(kib("100-101")); });
    set_order({2, 0});
    EXPECT_THAT(work_of(pipe), StartsWith("101-"));
}

TEST_F(bt_play, hears_of_data_that_arrives_during_the_switch) {
    host::pipe& pipe = peer();
    on_next_change(pipe, [&] { finish_work(pipe); });
    play_in_order({0});
    EXPECT_EQ(fetch_all(pipe), "16-128");
}

TEST_F(bt_play, an_error_calls_the_pipes_back_to_a_finished_file) {
    task().needed.remove(kib("0-128"));
    play_in_order({0, 3});
    host::pipe& pipe = peer();
    EXPECT_EQ(ask(pipe), "1000-1016");

    report_error(kib("0-64"));
    pipe.receive(kib("1000-1015"));
    EXPECT_EQ(ask(pipe), "1015-1016");
    finish_work(pipe);
    // The repair is not handed out on a mere request; the pipe turns back to file 0 only after the
    // tick.
    EXPECT_EQ(ask(pipe), "");
    tick();
    EXPECT_EQ(fetch_all(pipe), "0-64 1016-2000");
}

TEST_F(bt_play, one_repair_serves_both_files_of_a_shared_block) {
    task().needed = {kib("1000-2000")};
    // Block 64-128 holds the end of file 0 and the start of file 2, and it must be fetched just
    // once.
    task().spoil(kib("64-128"));
    play_in_order({2, 0, 3});
    host::pipe& pipe = peer();
    ask(pipe);
    tick();
    EXPECT_EQ(fetch_all(pipe), "64-128 1000-2000");
}

TEST_F(bt_play, a_drag_reaches_only_the_file_that_it_points_into) {
    play_in_order({2, 3});
    // 1010 lies in file 3 but also in block 960-1024, where file 2 ends. File 2 must still start
    // at 100, while file 3 goes on from 1600 and fetches 1024-1600 last.
    drag_to(1010 * KiB); // in the block that the two files share
    drag_to(1600 * KiB);
    EXPECT_EQ(fetch_all(cdn_node()), "100-1024 1600-2000 1024-1600");
}

} // namespace
} // namespace rangeherd::test
