/*
 * Checks how a pass sorts pipes into lists and resources into an order, what it adds up and what
 * it logs. Most tests give pipes a speed, let them flow, change single traits and then run a
 * survey. The surveys also act, as when one abandons a useless dcdn. Since flow() surveys once a
 * second itself, log lines and questions to the host are counted from a point after it.
 */
#include "tests/connect_dispatch/task/phase_test.h"
#include "tests/support/log_capture.h"

namespace rangeherd::test {
namespace {

using testing::ElementsAre;

constexpr i32 dcdn = 101;

class survey : public phase_test {
protected:
    // Has the two pipes of a dcdn node hold only what is no longer needed. The first has not said so yet.
    host::resource& useless_dcdn() {
        host::resource& node = source(dcdn);
        node.holds = {range{0, MiB}};
        task.needed.remove({0, MiB});
        // The node has resting and connected pipes, so the survey must keep it out of both kinds
        // of list.
        wrapper(frame.connect_pipe(node)).let_pipe_idle();
        frame.connect_pipe(node);
        frame.connect_pipe(node);
        return node;
    }

    std::string resource_order() {
        std::string ids;
        for (const resource_wrapper* resource : survey_resources()._res_vec) ids += resource->get_res_id() + " ";
        return ids;
    }
};

TEST_F(survey, pipes_are_listed_by_kind_state_and_value_and_only_working_p2sp_pipes_are_summed) {
    host::pipe& server = at_speed(50'000, connected(kinds::http));
    host::pipe& peer = at_speed(20'000, connected(kinds::peer));
    host::pipe& favoured = at_speed(19'000, connected(kinds::peer));
    // The lists begin with the least valuable pipe. This priority puts a pipe of 19'000 behind one
    // of 20'000.
    favoured.source.use_priority = 100;
    host::pipe& run_dry = at_speed(90'000, connected(kinds::peer));
    host::pipe& torrent = at_speed(500'000, connected(kinds::bt));
    host::pipe& rested = at_speed(1000, connected(kinds::peer));
    host::pipe& passive = connected(kinds::peer);
    host::pipe& dropped = connected(kinds::peer);
    flow();
    host::pipe& newcomer = connected(kinds::http);
    // Without work the pipe still sets the fastest speed of 90'000 but drops out of the sums:
    // 20'000 + 19'000 + 50'000 = 89'000. The torrent's 500'000 enters neither figure.
    run_dry.assigned.clear();
    passive.source.passive = true;
    wrapper(rested).let_pipe_idle();
    wrapper(passive).let_pipe_idle();
    dropped.fail();

    const pipe_survey pipes = survey_pipes();
    EXPECT_THAT(pipes._downloading_p2sp_pipes_speed_known,
                ElementsAre(&wrapper(peer), &wrapper(favoured), &wrapper(server), &wrapper(run_dry)));
    EXPECT_THAT(pipes._downloading_p2sp_pipes_speed_unknown, ElementsAre(&wrapper(newcomer)));
    EXPECT_THAT(pipes._downloading_non_p2sp_pipes, ElementsAre(&wrapper(torrent)));
    EXPECT_THAT(pipes._slow_down_pipes, ElementsAre(&wrapper(rested)));
    EXPECT_NEAR(pipes._fastest_pipe_speed, 90'000, 2000);
    EXPECT_NEAR(pipes._transfering_pipe_speed_sum, 89'000, 2000);
    EXPECT_NEAR(pipes._phase_max_speed_sum, 89'000, 2000);
}

TEST_F(survey, useless_dcdn_is_abandoned_once_and_leaves_no_pipe_in_the_lists) {
    const log_capture log;
    const host::resource& node = useless_dcdn();
    const host::resource& useful = connected(dcdn).source;

    const pipe_survey pipes = survey_pipes();
    EXPECT_TRUE(node.abandoned);
    EXPECT_FALSE(useful.abandoned);
    EXPECT_EQ(log.count(" abandon no use dcdn : "), 1U);
    EXPECT_THAT(pipes._slow_down_pipes, testing::IsEmpty());
    EXPECT_EQ(pipes._downloading_p2sp_pipes_speed_unknown.size(), 1U);
}

TEST_F(survey, member_keeps_a_useless_dcdn) {
    become_member();
    const host::resource& node = useless_dcdn();
    survey_pipes();
    EXPECT_FALSE(node.abandoned);
}

TEST_F(survey, resources_go_by_rating_or_for_a_peer_task_by_speed_and_the_origin_always_leads) {
    const struct {
        const char* id;
        u8 level;
        u32 speed;
    } sources[] = {{"poor", 1, 0},     {"fast", 2, 90'000}, {"untried", 5, 0}, {"slow", 9, 1000},
                   {"origin", 0, 100}, {"gone", 9, 0},      {"forced", 9, 0}};
    for (const auto& [id, level, speed] : sources) {
        host::resource& made = source(kinds::http);
        made.id = id;
        made.level = level;
        made.origin = made.id == "origin";
        // Both are forced, but the one without a pipe is left out of the order while the one with
        // a pipe is ranked.
        made.forced = made.id == "forced" || made.id == "slow";
        frame.insert(made);
        // Set after the insertion, so the frame still knows this resource and the survey itself
        // has to leave it out.
        made.abandoned = made.id == "gone";
        if (speed != 0) at_speed(speed, frame.connect_pipe(made));
    }
    flow();

    const char* by_rating = "origin fast untried slow poor ";
    const char* by_speed = "origin fast slow untried poor ";
    // From 50 to 254 speed decides, while 49 and a missing rank leave it to the rating. By speed,
    // the two without any still go by level: untried with 5 before poor with 1.
    const std::pair<u8, const char*> orders_by_link_rank[] = {
        {49, by_rating}, {50, by_speed}, {254, by_speed}, {no_link_rank, by_rating}};
    for (const auto& [link_rank, order] : orders_by_link_rank) {
        status.settings._exp_link_rank = link_rank;
        EXPECT_EQ(resource_order(), order) << "link rank " << int{link_rank};
    }
    // The link rank is still no_link_rank, which has just given the order by rating, so the change
    // comes from the task type alone.
    task.type = BT_TASK;
    EXPECT_EQ(resource_order(), by_speed);
}

TEST_F(survey, ratings_that_the_host_has_not_named_are_asked_for_once_per_sort) {
    std::vector<host::resource*> peers;
    for (u32 speed = 1000; speed <= 8000; speed += 1000)
        peers.push_back(&at_speed(speed, connected(kinds::peer)).source);
    flow();
    const auto questions = [&] {
        std::vector<u32> asked(peers.size());
        std::transform(peers.begin(), peers.end(), asked.begin(),
                       [](host::resource* peer) { return std::exchange(peer->ratings_asked, 0); });
        return asked;
    };
    // Throws away the questions asked during the flow, as reading the counts also sets them to 0.
    questions();

    survey_pipes(); // the value of a pipe takes its use priority
    // Asking from inside the comparisons of a sort would put more than one question to some of the
    // eight peers.
    EXPECT_THAT(questions(), testing::Each(1U));
    survey_resources(); // the rank of a resource takes its use priority and its level
    EXPECT_THAT(questions(), testing::Each(2U));
}

TEST_F(survey, dumps_tell_speeds_by_kind_and_choke_states_and_only_the_normal_one_tells_ranges) {
    at_speed(10'000, connected(kinds::http));
    at_speed(30'000, connected(kinds::http));
    at_speed(5000, connected(kinds::peer));
    connected(kinds::peer).choking_peer = true;
    connected(kinds::bt);
    flow();

    const log_capture log;
    survey_pipes();
    survey_resources();
    EXPECT_EQ(log.count(" can_range: "), 3U);
    // The servers average (10'000 + 30'000) / 2. The choking peer has received nothing but still
    // counts as one of two, which halves 5000 to 2500, and a kind without pipes shows 0.
    EXPECT_TRUE(log.contains(" _avg_svr_pipe_speed  :20000 _avg_uad_pipe_speed  :0 _avg_seed_pipe_speed  :2500 "));
    EXPECT_EQ(log.count(" is_local_choked_remote: "), 2U);
    EXPECT_TRUE(log.contains(" unchoke_pipe_count : 1"));

    become_member();
    survey_pipes();
    // The capture spans both variants, so the counts include the normal dump; ranges staying at 3
    // means that the member's dump added none.
    EXPECT_EQ(log.count(" pipe_history_max_speed: "), 8U);
    EXPECT_EQ(log.count(" can_range: "), 3U);
}

} // namespace
} // namespace rangeherd::test
