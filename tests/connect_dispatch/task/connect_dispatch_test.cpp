// Whole cycles, as the engine sees them: through the bridge, on the timers, with the global dispatcher opening pipes.
#include "tests/support/log_capture.h"
#include "tests/support/plugin_test.h"

namespace rangeherd::test {
namespace {

namespace kinds = host::kinds;
using testing::ElementsAre;

// Plays the far end of the pipes: a test gives each source a speed, and run() moves the clock and
// the data on in steps of 100 ms.
class connect_dispatch : public plugin_test {
protected:
    static constexpr u64 large_file = 400 * MiB;
    static constexpr u32 step_ms = 100;

    connect_dispatch() : plugin_test(all_ones - 20'000) {} // every run crosses the wrap of the tick count

    // A source without a speed refuses connections and drops those that it has.
    void run(u32 seconds) {
        for (u32 ms = 0; ms < seconds * ms_per_second; ms += step_ms) {
            engine.advance(step_ms);
            // A source missing from the map gets an entry of 0 here and so refuses. Tests that
            // want a dead source simply add it without a speed.
            for (host::pipe& pipe : engine.pipes.all()) serve(pipe, speeds[&pipe.source]);
        }
    }

    host::resource& add(download& to, i32 kind, u32 speed) {
        host::resource& source = to.task.add_resource(kind);
        speeds[&source] = speed;
        return to.insert(source);
    }

    u32 seconds_so_far() const { return static_cast<u32>(engine.timers.elapsed_ms() / ms_per_second); }

    std::map<const host::resource*, u32> speeds;

private:
    // Does one step for one pipe. A pipe that is still connecting gets connected and receives data
    // in the same step; when no work is left, the rest of the step's bytes are dropped.
    static void serve(host::pipe& pipe, u32 speed) {
        if (!pipe.is_open()) return;
        if (speed == 0) return pipe.fail();
        if (pipe.state == host::pipe::phase::connecting) pipe.connect();
        // 50,000 bytes per second make 5000 bytes in a step. The product is formed in 32 bits, so
        // a speed must stay below about 42.9 million.
        for (u64 due = speed * step_ms / ms_per_second; due > 0;) {
            pipe.ask_for_ranges(); // also feeds the task's speed meter, which would otherwise see lumps
            const auto work = pipe.next_work();
            if (!work) return;
            const u64 length = std::min(work->length, due);
            pipe.receive({work->pos, length});
            due -= length;
        }
    }
};

// The second source comes 1 ms before the 1800 ms are over and has to wait. Once they are over,
// inserting a third gives the dispatcher an occasion to run, and the second gets its pipe.
TEST_F(connect_dispatch, first_cycle_runs_at_once_and_the_next_not_before_its_time) {
    download& file = add_download(large_file);
    const host::resource& first = file.add(kinds::peer);
    engine.advance(1799);
    const host::resource& second = file.add(kinds::peer);
    EXPECT_EQ(first.pipes.size(), 1U);
    EXPECT_EQ(second.pipes.size(), 0U);

    engine.advance(1);
    file.add(kinds::peer);
    EXPECT_EQ(second.pipes.size(), 1U);
}

TEST_F(connect_dispatch, dead_source_is_retried_ever_more_rarely_and_abandoned_after_fifteen_attempts) {
    download& file = add_download(large_file);
    host::resource& dead = file.task.add_resource(kinds::peer);
    std::vector<u32> pauses;
    u32 last_attempt = 0;
    dead.new_pipes.on_open = [&](host::pipe&) {
        // std::exchange stores the time of this attempt and yields that of the one before. It
        // starts at 0, so the first entry is the time until the first opening.
        pauses.push_back(seconds_so_far() - std::exchange(last_attempt, seconds_so_far()));
    };
    // Comes after the handler is set, because the insertion already runs the first cycle and makes
    // the pipe.
    file.insert(dead);

    // The fifteen entries add up to 212 s, so the rest of the 300 s shows that no sixteenth
    // attempt follows.
    run(300);
    // Each pause is the pipe's delay of 5, 10, 15 or 20 s, then the wait for a cycle and for a global tick.
    EXPECT_THAT(pauses, ElementsAre(2, 8, 8, 8, 12, 12, 12, 12, 18, 18, 18, 18, 22, 22, 22));
    EXPECT_TRUE(dead.abandoned);
}

TEST_F(connect_dispatch, slow_peer_is_let_go_and_gets_another_chance_after_three_minutes) {
    download& file = add_download(large_file);
    for (int fast = 0; fast < 5; ++fast) add(file, kinds::peer, 50'000);
    const host::resource& slow = add(file, kinds::peer, 1000);

    run(30);
    const host::pipe& pipe = *slow.pipes.at(0);
    EXPECT_FALSE(pipe.is_open());

    // The pipe was closed at some moment in the first 30 s and rests for 180 s. At 190 s it is
    // still resting, at 210 s it must have been opened again.
    run(160);
    EXPECT_EQ(pipe.opens, 1U);
    run(20);
    EXPECT_EQ(pipe.opens, 2U);
}

TEST_F(connect_dispatch, idle_peer_is_called_back_early_when_the_speed_collapses) {
    download& file = add_download(large_file);
    for (int fast = 0; fast < 5; ++fast) add(file, kinds::peer, 50'000);
    const host::resource& slow = add(file, kinds::peer, 1000);
    run(40);
    ASSERT_FALSE(slow.pipes.at(0)->is_open());

    // Slows down every source, the idle one too. It is back within 10 s, long before the usual
    // rest of 180 s is over, because the speed collapsed and not because it became the better
    // source.
    for (auto& [source, speed] : speeds) speed = 1000;
    run(10);
    EXPECT_TRUE(slow.pipes.at(0)->is_open());
}

TEST_F(connect_dispatch, forced_source_carries_on_a_task_that_has_lost_all_others) {
    download& file = add_download(20 * MiB);
    const host::resource& first = add(file, kinds::peer, 200'000);
    run(30);
    // From here the only source drops its pipe and refuses new ones, so the task spends 10 s with
    // nobody to load from.
    speeds[&first] = 0;
    run(10);

    host::resource& forced = file.task.add_resource(kinds::http);
    forced.forced = true;
    speeds[&forced] = 200'000;
    file.insert(forced);
    // About 6 of the file's 21 million bytes came in the first 30 s. The other 15 million take
    // about 75 s at 200,000 per second, which leaves time for connecting.
    run(120);
    EXPECT_TRUE(file.task.needed.empty());
}

TEST_F(connect_dispatch, search_for_resources_pauses_while_there_are_enough_or_the_network_is_bad) {
    engine.settings.set("dispatch_config", "max_res_count", i64{2});
    download& file = add_download(large_file);
    const auto wants_more_after_a_cycle = [&] {
        // 2 s are longer than the 1800 ms between cycles, so the answer comes from a cycle that
        // has seen the change.
        run(2);
        return file.bridge->NeedFindMoreResource() == S_OK;
    };
    add(file, kinds::peer, 1000);
    EXPECT_TRUE(wants_more_after_a_cycle());

    host::resource& second = add(file, kinds::peer, 1000);
    EXPECT_FALSE(wants_more_after_a_cycle());
    file.bridge->RemoveResource(&second);
    EXPECT_TRUE(wants_more_after_a_cycle());

    // The task wanted more just before, with the same single source, so the network alone makes
    // the difference.
    engine.statistics.set("autonomous_lan", "network_condition", i64{1});
    EXPECT_FALSE(wants_more_after_a_cycle());
}

TEST_F(connect_dispatch, task_at_the_speed_limit_takes_no_new_source_until_the_limit_is_lifted) {
    engine.speed_limit.bytes_per_second = 100'000;
    download& file = add_download(large_file);
    // The played source takes no notice of the limit and delivers above it, which keeps the task
    // at its limit for as long as it is set.
    add(file, kinds::peer, 120'000);
    run(20);

    const host::resource& spare = add(file, kinds::peer, 100'000);
    run(20);
    EXPECT_EQ(spare.pipes.size(), 0U);

    engine.speed_limit.bytes_per_second = no_limit;
    run(4);
    EXPECT_EQ(spare.pipes.size(), 1U);
}

TEST_F(connect_dispatch, cycle_logs_the_total_length_of_all_the_needed_ranges) {
    download& file = add_download(large_file);
    // The lengths of 1, 2 and 4 MiB give a different sum for any choice of ranges, so 7 MiB can
    // come from all three only.
    file.task.needed = {range{0, MiB}, range{10 * MiB, 2 * MiB}, range{100 * MiB, 4 * MiB}};
    const log_capture log;
    file.add(kinds::peer);
    EXPECT_TRUE(log.contains(concat(" length: ", 7 * MiB)));
}

TEST_F(connect_dispatch, cycle_logs_the_network_condition_right_after_the_speed_trend) {
    engine.statistics.set("autonomous_lan", "network_condition", i64{1});
    download& file = add_download(large_file);
    // Has to exist before the source is added, as the insertion runs the cycle whose lines are
    // wanted.
    const log_capture log;
    file.add(kinds::peer);
    const auto trend = std::find_if(log.lines.begin(), log.lines.end(), [](const log_capture::line& line) {
        return line.text.find("get down speed trend in global_detect_down_speed_trend") != std::string::npos;
    });
    ASSERT_NE(trend, log.lines.end());
    // The trend line could be the last one; without this check the line after it would be read
    // past the end.
    ASSERT_NE(std::next(trend), log.lines.end());
    EXPECT_THAT(std::next(trend)->text, testing::EndsWith("net stat:1"));
}

TEST_F(connect_dispatch, each_twin_has_its_own_tuning_and_logger_and_only_the_member_tracks_a_bottom_speed) {
    engine.statistics.set("normal_connect_dispatch", "default_open_pipe_count_on_task_start", i64{20});
    engine.statistics.set("member_cdn_dispatcher", "default_open_pipe_count_on_task_start", i64{30});
    download& file = add_download(large_file);
    // More peers than both twins open together, 20 and 30, so the counts below come from the
    // tuning and not from a shortage of sources.
    std::vector<IResource*> peers(100);
    for (IResource*& peer : peers) peer = &file.task.add_resource(kinds::peer);
    const log_capture log;
    const auto is_members = testing::Field(&log_capture::line::logger, testing::EndsWith("member_cdn_dispatcher"));

    // One call for all of them, so that the first cycle has the whole hundred to choose from.
    file.bridge->InsertResources(count_of(peers), peers.data());
    EXPECT_EQ(log.count(" normal_connect_dispatch construction"), 1U);
    EXPECT_EQ(engine.pipes.all().size(), 20U);
    EXPECT_EQ(log.count(concat(" file_size: ", large_file)), 20U);
    EXPECT_THAT(log.lines, testing::Not(testing::Contains(is_members)));
    EXPECT_FALSE(log.contains("on entering memeber dispatch"));

    add(file, kinds::accelerated_cdn, 50'000); // its first cycle does not wait for the gate of the other
    EXPECT_EQ(engine.pipes.all().size(), 50U);
    // Still 20 after the member's 30 pipes: its cycle adds no such line.
    EXPECT_EQ(log.count(concat(" file_size: ", large_file)), 20U);
    EXPECT_THAT(log.lines, testing::Contains(is_members));
    EXPECT_EQ(log.count(" member_cdn_dispatcher construction"), 1U);
    EXPECT_TRUE(log.contains("on entering memeber dispatch"));

    // The peers have no entry among the speeds and refuse, so the average comes from the
    // accelerated CDN alone.
    run(30); // the task's average climbs as its meter fills
    EXPECT_TRUE(log.contains("update bottom speed to : [ "));
}

TEST_F(connect_dispatch, what_a_recovery_left_to_bring_up_is_kept_through_the_cycles_after_it) {
    download& file = add_download(large_file);
    for (int fast = 0; fast < 5; ++fast) add(file, kinds::peer, 50'000);
    run(30);
    const log_capture log(log_level::debug);
    for (auto& [source, speed] : speeds) speed = 1000;
    run(10); // each peer has its one pipe already, so a recovery brings up none
    for (auto& [source, speed] : speeds) speed = 50'000;
    run(10);

    // Each cycle shows the count twice, and says in between whether it recovers.
    constexpr std::string_view label = " _speed_recover_mode_to_open_pipe_count: ";
    std::vector<u64> counts_after_recovery;
    for (const log_capture::line& line : log.lines) {
        // Forgets what was collected before, so that in the end only counts from the last recovery
        // onwards remain. The first of them is the second count of the recovering cycle itself.
        if (line.text.find("in speed recover mode") != std::string::npos) counts_after_recovery.clear();
        const std::size_t at = line.text.find(label);
        if (at != std::string::npos) counts_after_recovery.push_back(std::stoull(line.text.substr(at + label.size())));
    }
    // That one and both counts of a later cycle make three, so at least one full cycle has
    // followed the recovery.
    ASSERT_GE(counts_after_recovery.size(), 3U);
    const u64 last_recovery_count = counts_after_recovery.front();
    // With a count of 0, one that was kept could not be told from one that was reset.
    EXPECT_NE(last_recovery_count, 0U);
    EXPECT_THAT(counts_after_recovery, testing::Each(last_recovery_count));
}

} // namespace
} // namespace rangeherd::test
