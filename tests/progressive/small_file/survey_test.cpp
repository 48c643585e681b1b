/*
 * Runs dispatch cycles of the small-file dispatcher and compares what the pipes were told, were
 * reopened for or left in the log. Setups given to small_task fix speeds, positions and present
 * work, so changes to the host's pipes or needed ranges come between construction and dispatch.
 * One test calls task_survey directly, and the last leaves the cycle to the engine through
 * add_download.
 */
#include "tests/progressive/small_file/small_task.h"
#include "tests/support/log_capture.h"

namespace rangeherd::test {
namespace {

using small_file_survey = small_file_test;

TEST_F(small_file_survey, only_pipes_with_the_whole_file_and_range_support_get_blocks) {
    small_task small(engine, 1000, {{}, {}, {.at = 400}, {.at = 1000}, {.kind = host::kinds::peer, .at = 400}, {}});
    // Pipe 0 lacks the last KiB and gets nothing. Of those without range support, the server at
    // 400 runs on from there, while the one at 1000 has nothing left and the peer gets no order.
    small.pipes[0]->source.lose({999 * KiB, KiB});
    small.pipes[1]->forces_full_range = true;
    for (const std::size_t i : {2U, 3U, 4U}) small.pipes[i]->supports_ranges = false;
    small.dispatch();
    EXPECT_EQ(small.orders(), ". | 0-end | 400-1000 | . | . | 0-1000");
}

TEST_F(small_file_survey, open_end_beside_a_known_size_is_divided_like_any_other_range) {
    small_task small(engine, 1000, {{}, {}});
    // 800 KiB remain between 200 and the file's end, so two equal pipes get 400 KiB each.
    small.task.needed = kib("200-end");
    small.dispatch();
    EXPECT_EQ(small.orders(), "200-600 | 600-1000");
}

TEST_F(small_file_survey, failed_read_of_the_needed_ranges_leaves_the_last_ones) {
    struct answers_once : host::counted<IUncompleteRangesGetter> {
        HRESULT RANGEHERD_CALL GetUncompleteRanges(IRangesSetter* out, u64* size) override {
            // The exchange clears the member before the call, so the first init reads the real
            // ranges and the second gets E_FAIL.
            return task == nullptr ? E_FAIL : std::exchange(task, nullptr)->GetUncompleteRanges(out, size);
        }
        host::task* task = nullptr;
    } getter;
    const small_task small(engine, 1000);
    getter.task = &small.task;
    small_file::task_survey survey({}, &getter, small.frame.wrappers, small.frame, small.frame.speed_meter);
    survey.init();
    survey.init();
    EXPECT_EQ(kib_text(survey.needed().ranges()), "0-1000");
    EXPECT_EQ(survey.file_size(), 1000 * KiB);
}

TEST_F(small_file_survey, unknown_size_goes_whole_to_every_free_pipe_or_to_one) {
    const auto orders_for = [this](const char* first_has) {
        // A fresh task per call lets the changed overlap setting take effect. With overlap off,
        // one pipe that already has the range keeps the other two idle.
        small_task small(engine, 0, {{.has = first_has}, {}, {}});
        small.task.needed = kib("10-end");
        small.dispatch();
        return small.orders();
    };
    EXPECT_EQ(orders_for("10-end"), ". | 10-end | 10-end");
    engine.settings.set("small_dispatcher", "permit_overlap_download", false);
    EXPECT_EQ(orders_for(""), "10-end | . | .");
    EXPECT_EQ(orders_for("10-end"), ". | . | .");
}

TEST_F(small_file_survey, dispatch_cycle_asks_the_global_dispatcher_unless_nothing_is_needed) {
    for (const char* needed : {"0-1000", ""}) {
        small_task small(engine, 1000, {{}});
        small.task.needed = kib(needed);
        const log_capture log;
        small.dispatch();
        EXPECT_EQ(log.contains("try_do_global_dispatch"), *needed != '\0') << needed;
        EXPECT_EQ(log.contains("uncomplete range is empty. exit."), *needed == '\0') << needed;
    }
}

TEST_F(small_file_survey, periodic_dispatch_retries_failed_pipes_first) {
    small_task small(engine, 1000, {{.has = "0-1000"}});
    small.pipes[0]->fail();
    engine.advance(small.wrapper(0).get_can_conn_tick() - tick_count());
    const call_scope scope;
    small.frame.refresh(true);
    small.subject.do_period_dispatch();
    EXPECT_EQ(small.wrapper(0).get_connect_state(), CONNECT_WAITING);
}

TEST_F(small_file_survey, silent_server_is_reopened_if_it_can_reconnect) {
    small_task small(engine, 1000, {{.has = "0-500", .speed = 10}, {.has = "500-1000", .speed = 10}});
    small.pipes[1]->can_reconnect = false;
    // The last delivery came at the end of the setup. Silence of exactly 5000 ms is still
    // tolerated, and one more millisecond reopens the pipe.
    engine.advance(5000);
    small.dispatch();
    EXPECT_EQ(small.pipes[0]->opens, 1U);
    engine.advance(1);
    small.dispatch();
    EXPECT_EQ(small.pipes[0]->opens, 2U);
    EXPECT_EQ(small.pipes[1]->opens, 1U);
}

TEST_F(small_file_survey, connect_cycle_does_not_send_a_pipe_back_to_an_old_position) {
    download& file = add_download(1000 * KiB);
    file.bridge->set_link_rank(10);
    file.bridge->SetPermitOverlapDownload(NORMAL_DISPATCH, 1);
    host::pipe& pipe = file.accept(host::kinds::http);
    pipe.supports_ranges = false;
    pipe.expected_pos = 0;
    pipe.ask_for_ranges();
    ASSERT_EQ(kib_text(pipe.last_change), "0-1000");

    // The stream now stands at 400 KiB. Ordering 0-1000 again would ask a pipe without range
    // support to go back.
    pipe.receive({0, 400 * KiB});
    file.add(host::kinds::peer);
    EXPECT_EQ(kib_text(pipe.last_change), "400-1000");
}

} // namespace
} // namespace rangeherd::test
