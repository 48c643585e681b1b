/*
 * Checks what a resource wrapper permits and remembers: how many pipes it may open, how these
 * count against their host, and what outlives a single pipe. Tests set fields on a host resource,
 * insert it into the frame and ask the wrapper. The count per host name is held by the host
 * manager, outside any one resource, so two resources can use up each other's share. A last test
 * covers the file list of a BitTorrent seed, which needs no task.
 */
#include "dispatcher/core/task/bt_seed_file_info.h"
#include "dispatcher/core/task/host_manager.h"
#include "tests/core/task/wrapper_test.h"

namespace rangeherd::test {
namespace {

using namespace host::kinds;
using resources = wrapper_test;

TEST_F(resources, get_pipes_up_to_the_tightest_of_their_limits) {
    using change = void (*)(host::resource&);
    // The smallest limit wins. An origin is held by its thread count, its own maximum and the
    // allowance of ten: 8 threads with a maximum of 3 give 3, and 20 threads with a maximum of 99
    // give 10. Cases that name no thread count use 5.
    const struct {
        const char* name;
        i32 kind;
        change prepare;
        u32 pipes;
        u32 origin_threads = 5;
    } cases[] = {
        {"the host's limit", http, [](host::resource& r) { r.max_pipes = 4; }, 4},
        {"the allowance", peer, [](host::resource& r) { r.max_pipes = 99; }, 10},
        {"the origin's threads", http, [](host::resource& r) { r.origin = true; }, 5},
        {"the origin's own limit", http, [](host::resource& r) { r.origin = true, r.max_pipes = 3; }, 3, 8},
        {"the origin's allowance", http, [](host::resource& r) { r.origin = true, r.max_pipes = 99; }, 10, 20},
        {"no range support", http, [](host::resource& r) { r.drop_range_support(); }, 1},
        {"passive", peer, [](host::resource& r) { r.passive = true; }, 0},
        {"abandoned", peer, [](host::resource& r) { r.abandoned = true; }, 0},
        {"refusing", http, [](host::resource& r) { r.refuses_pipes = true; }, 0},
    };
    for (const auto& each : cases) {
        host::resource& source = task.add_resource(each.kind);
        each.prepare(source);
        frame->origin_thread_num = each.origin_threads;
        // Asking for 50 exceeds each expected count, so the answer is the limit itself and not the
        // request.
        EXPECT_EQ(frame->insert(source).try_create_n_pipe(50), each.pipes) << each.name;
    }
}

TEST_F(resources, share_ten_pipes_on_one_host_counted_under_the_name_they_began_with) {
    const call_scope scope;
    host::resource& first = task.add_resource(http);
    host::resource& second = task.add_resource(http);
    first.host_name = second.host_name = "mirror";
    EXPECT_EQ(frame->insert(first).try_create_n_pipe(7), 7U);
    // Seven of the host's ten pipes are taken, so three of the seven asked for are granted, and a
    // pipe from outside is then refused too.
    EXPECT_EQ(frame->insert(second).try_create_n_pipe(7), 3U);
    EXPECT_FALSE(frame->wrappers.insert_outter_pipe(&second.make_pipe(), false));

    // The name changes while seven pipes are counted under the old one. Removing the resource must
    // give them back to "mirror", leaving the second resource's three; looking up the new name
    // would leave ten.
    first.host_name = "redirected";
    frame->wrappers.remove_resource(&first);
    EXPECT_EQ(host_manager_instance().get_pipe_count_on("mirror"), 3U);
}

TEST_F(resources, close_their_useless_pipes_and_do_not_replace_them) {
    const call_scope scope;
    host::resource& source = task.add_resource(http);
    host::pipe& useless = frame->connect_pipe(source);
    frame->connect_pipe(source);

    frame->wrapper_of(source)->remove_useless_pipes({&wrapper(useless)});
    EXPECT_EQ(useless.closes, 1U);
    EXPECT_TRUE(useless.is_retired);
    // One pipe is still there and the limit is not reached, yet the resource may open no more once
    // a pipe was dropped as useless.
    EXPECT_FALSE(frame->wrapper_of(source)->can_create_pipe());
}

// A peer that calls again comes on a pipe of its own, and its silence over work goes on from its last pipe.
TEST_F(resources, go_on_with_the_silence_of_a_peer_that_calls_again) {
    const call_scope scope;
    host::resource& source = task.add_resource(peer);
    source.passive = true;
    frame->insert(source);
    // Accepts a pipe, gives it work and lets ms pass without data. Silence is measured between two
    // update_silence() calls, so one is needed on either side of the advance.
    const auto silent_caller = [&](u32 ms) -> data_pipe_wrapper& {
        host::pipe& pipe = source.accept_pipe();
        EXPECT_TRUE(frame->wrappers.insert_outter_pipe(&pipe, true));
        data_pipe_wrapper& caller = wrapper(pipe);
        caller.change_ranges(queue("0-100"));
        frame->refresh(true);
        caller.update_silence();
        engine.advance(ms);
        caller.update_silence();
        return caller;
    };
    data_pipe_wrapper& first = silent_caller(60000);
    EXPECT_EQ(first.silence().total(), 60000U);
    EXPECT_TRUE(frame->wrappers.remove_outter_pipe(first.get_inner_pipe()));

    // The new pipe's 30'000 ms are added to the 60'000 carried over from the removed one.
    EXPECT_EQ(silent_caller(30000).silence().total(), 90000U);
    host::pipe& own = frame->create_pipe(source);
    EXPECT_EQ(wrapper(own).silence().total(), 0U) << "a pipe of the module's own starts afresh";
}

TEST_F(resources, have_default_ratings_until_the_host_names_some_and_then_keep_those) {
    host::resource& source = task.add_resource(peer);
    const resource_wrapper& seen = frame->insert(source);
    EXPECT_EQ(seen.res_use_priority(), 70U);
    // The first value from the host replaces the default of 70 and then sticks: 9 has been read
    // before 20 is set, so 20 is ignored.
    source.use_priority = 9;
    EXPECT_EQ(seen.res_use_priority(), 9U);
    source.use_priority = 20;
    EXPECT_EQ(seen.res_use_priority(), 9U);
    EXPECT_EQ(seen.res_level(), 1U);
}

TEST(bt_seed_file_info, lays_the_files_end_to_end_and_cuts_an_overlong_name) {
    std::vector<bt_file_entry> files{
        {.size = 100, .name_length = 2, .name = {"abc"}}, {}, {.size = 50, .name_length = 9999}};
    const bt_seed_copy copy({.file_count = 3, .files = files.data()});
    // Emptying the source array proves that the copy holds the entries and names itself.
    files = {};

    const bt_seed_file_info info(copy.record(), 16);
    // The empty second file still gets a range, 100-100, so positions in the list match file
    // indexes. A stated name length of 2 cuts "abc" to "ab", and 9999 is held to 1024.
    EXPECT_EQ(text_of(info.file_ranges()), "0-100 100-100 100-150");
    EXPECT_EQ(info.get_file_name(0), "ab");
    EXPECT_EQ(info.get_file_name(1), "");
    EXPECT_EQ(info.get_file_name(2).size(), 1024U);
}

} // namespace
} // namespace rangeherd::test
