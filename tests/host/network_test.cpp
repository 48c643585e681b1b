/*
 * Checks by worked numbers how the simulation shares bandwidth, estimates a finish time and judges
 * received blocks. The block tests send bytes of a 250-byte file, whose blocks are 0-100, 100-200
 * and 200-250, from a sound and a spoiling source. They then compare the blocks that fail, the
 * task's error set and who may correct them.
 */
#include "host/simulation/file_store.h"
#include "host/simulation/speed_bounds.h"

#include <gmock/gmock.h>

namespace rangeherd::host {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(speed_bounds, what_a_slow_pipe_leaves_goes_to_the_fast_ones) {
    // The 10 is met in full, which leaves 90 for the two larger demands, 45 each.
    EXPECT_THAT(share_fairly(100, {500, 10, 0, 60}), ElementsAre(45, 10, 0, 45));
    EXPECT_THAT(share_fairly(100, {30, 70}), ElementsAre(30, 70));
}

TEST(speed_bounds, earliest_finish_follows_sources_that_come_and_go) {
    const std::vector<supply> supplies{{0, 2000, 100}, {1000, never, 300}};
    // Times are in milliseconds and speeds per second. The first second brings 100 bytes and the
    // next 400; the first source then stops, and the other needs one more second for the last 300.
    EXPECT_EQ(earliest_finish(800, supplies, {}), 3.0);
    // Capped at 200, the seconds bring 100 and 200, and the remaining 500 take 2.5 more.
    EXPECT_EQ(earliest_finish(800, supplies, 200), 4.5);
    // The first source alone brings 200 bytes before it stops, so 800 are never reached.
    EXPECT_EQ(earliest_finish(800, {supplies[0]}, {}), std::nullopt);
}

// Blocks of 100 bytes, the last one short. One source is sound, the other spoils all that it touches.
struct block_checks : testing::Test {
    block_checks() {
        setup.size = 250;
        setup.block_size = 100;
        setup.sources.resize(2);
        setup.sources[1].corrupts = 1;
        for (const source_setup& each : setup.sources) sources.emplace_back(file, setup, each, dice(1));
    }

    std::vector<range> send(source& sender, range bytes) {
        // The write must come before the removal, as bytes that are not needed when they arrive
        // change nothing.
        store.write(sender, bytes);
        file.needed.remove(bytes);
        return store.check_blocks(bytes);
    }

    source& sound() { return sources[0]; }
    source& spoiler() { return sources[1]; }

    engine root;
    task& file = root.add_task(250);
    task_setup setup;
    std::deque<source> sources;
    // Built before the constructor's body runs, when setup and sources are not yet filled.
    file_store store{file, setup, sources, true};
};

TEST_F(block_checks, a_touched_block_fails_once_whole_and_leaves_the_error_set_once_sound) {
    EXPECT_THAT(send(spoiler(), {240, 1}), IsEmpty());
    // The spoiled byte at 240 was no longer needed, so the sound copy does not replace it and the
    // last block fails.
    EXPECT_THAT(send(sound(), {0, 250}), ElementsAre(range{200, 50}));
    EXPECT_EQ(file.needed.to_string(), "200-250");
    spoiler().face.make_pipe().state = pipe::phase::connected;
    EXPECT_TRUE(store.may_correct({200, 50}, spoiler().face)) << "either sender could be to blame";

    // Covers 190-220, of which only 200-220 lies in the failed block and counts as correction. The
    // block stays in the error set until it is whole again.
    send(sound(), {190, 30});
    EXPECT_THAT(file.errors, ElementsAre(range{200, 50}));
    EXPECT_EQ(file.corrections[200][sound().face.id].to_string(), "200-220");

    EXPECT_THAT(send(sound(), {220, 30}), IsEmpty());
    EXPECT_THAT(file.errors, IsEmpty());
    EXPECT_EQ(sound().kept.length(), 250U);
    EXPECT_EQ(store.corrupt_blocks(), 1U);
}

TEST_F(block_checks, bytes_that_were_not_needed_spoil_nothing) {
    send(sound(), {0, 60});
    send(spoiler(), {0, 60});
    EXPECT_THAT(send(sound(), {60, 40}), IsEmpty());
}

TEST_F(block_checks, a_sole_sender_is_barred_only_while_another_source_could_help) {
    EXPECT_THAT(send(spoiler(), {0, 200}), ElementsAre(range{0, 100}, range{100, 100}));
    EXPECT_FALSE(store.may_correct({0, 100}, spoiler().face));
    EXPECT_TRUE(store.may_correct({0, 100}, sound().face));
    // With the sound source gone, barring the spoiler would leave nobody to correct the block.
    sound().face.Abandon();
    EXPECT_TRUE(store.may_correct({0, 100}, spoiler().face));
}

TEST_F(block_checks, a_block_that_failed_with_several_senders_has_one_corrector_who_is_barred_once_caught) {
    for (source* each : {&sound(), &spoiler()}) each->face.make_pipe().state = pipe::phase::connected;
    spoiler().top_speed_seen = 2;
    sound().top_speed_seen = 1;

    send(sound(), {0, 50});
    EXPECT_THAT(send(spoiler(), {50, 50}), ElementsAre(range{0, 100}));
    EXPECT_TRUE(store.may_correct({0, 100}, spoiler().face)) << "the fastest";
    EXPECT_FALSE(store.may_correct({0, 100}, sound().face));

    EXPECT_THAT(send(spoiler(), {0, 100}), ElementsAre(range{0, 100}));
    EXPECT_FALSE(store.may_correct({0, 100}, spoiler().face));
    EXPECT_TRUE(store.may_correct({0, 100}, sound().face));

    send(sound(), {200, 25});
    EXPECT_THAT(send(spoiler(), {225, 25}), ElementsAre(range{200, 50}));
    // The spoiler is still the faster of the two senders, which decided the first block, but
    // having been caught there it is passed over here.
    EXPECT_FALSE(store.may_correct({200, 50}, spoiler().face)) << "barred from every block";
    EXPECT_TRUE(store.may_correct({200, 50}, sound().face));
}

} // namespace
} // namespace rangeherd::host
