/*
 * Runs a scripted task on the engine's clock and compares the statistics that come out at its end,
 * as an uploaded tree, as log lines and as a text file. The tests switch the settings first, then
 * call run_a_task, which ends by dropping the downloads; the tree is read from the engine's
 * uploads only after that. The waits in the script are the very numbers expected in the tree.
 */
#include "platform/clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/plugin_test.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace rangeherd::test {
namespace {

using namespace host::kinds;
using testing::Contains;
using testing::Pair;

struct statistics : plugin_test {
    statistics() { engine.settings.set("env", "statistic_rangeherd_switch", true); }

    // One server that delivers, one that is abandoned, and a passive peer that is never used.
    void run_a_task(u32 type = ORDINARY_TASK) {
        download& one = add_download(100 * MiB, type);
        host::resource& server = one.task.add_resource(http);
        // One pipe at most, so the pipe picked below is the one that carries all the data.
        server.max_pipes = 1;
        server.new_pipes.ip = 0x0100007F;
        host::resource& doomed = one.task.add_resource(http);
        IResource* sources[] = {&server, &doomed};
        one.bridge->InsertResources(2, sources);
        one.accept(peer);
        engine.advance(2000);

        host::pipe& pipe = *server.pipes.at(0);
        // Connecting is split in two so that time can pass in between: 40 until connected, 15
        // until the first data and 200 between the two pieces of 1000 and 500 bytes.
        pipe.begin_connect();
        engine.advance(40);
        pipe.finish_connect();
        engine.advance(15);
        pipe.receive({0, 1000});
        engine.advance(200);
        pipe.receive({1000, 500});
        one.bridge->AbandonResource(&doomed);
        // Drops the bridge and so ends the task, which is what sends the statistics. The reference
        // to the download must not be used after this.
        downloads.clear();
    }
};

TEST_F(statistics, the_tree_of_a_finished_task_is_uploaded_and_logged) {
    const log_capture log(log_level::info);
    run_a_task();
    ASSERT_EQ(engine.uploads.received.size(), 1U);
    EXPECT_EQ(engine.uploads.received[0].name, "rangeherd");

    const host::data_node& root = *engine.uploads.received[0].tree;
    EXPECT_EQ(root.name, "dispatch_stat");
    EXPECT_EQ(root.strings.at("task_url"), engine.tasks[0].url);
    // ElementsAre admits no further integers at the root, whereas the pipe's integers below may
    // include others.
    EXPECT_THAT(root.integers, testing::ElementsAre(Pair("res_type", 255), Pair("task_start_time", 1'000'000)));
    EXPECT_EQ(root.children.at("unused_resource_list")->integers.at("count"), 1);
    // The source given up by the host is listed among the used ones with is_abandoned set, so this
    // count stays 0.
    EXPECT_EQ(root.children.at("abandoned_resource_list")->integers.at("count"), 0);

    const auto& used = root.children.at("used_resource_list")->children;
    ASSERT_EQ(used.size(), 2U);
    EXPECT_THAT(used.at("0")->integers, Contains(Pair("is_abandoned", 1)));
    EXPECT_THAT(used.at("1")->integers, Contains(Pair("useable score", 10)));
    EXPECT_THAT(used.at("1")->children.at("pipe_list")->children.at("0")->integers,
                testing::IsSupersetOf({Pair("connect_cost", 40), Pair("connect_count", 1), Pair("download_bytes", 1500),
                                       Pair("time_before_transfer", 15), Pair("transfer_time", 200)}));
    EXPECT_TRUE(log.contains("ip: 127.0.0.1"));
}

TEST_F(statistics, the_file_is_named_for_the_moment_at_which_the_task_began) {
    const auto folder = std::filesystem::temp_directory_path() / concat("rangeherd-", std::random_device()());
    std::filesystem::create_directory(folder);
    engine.settings.set("dispatch", "output_dispatch_stat", true);
    engine.settings.set("dispatch", "output_dispatch_stat_path", folder.string());
    // Puts the clock at 4 seconds and 56 milliseconds, the two numbers written out in the name
    // below.
    engine.advance(4056);
    // Read before the task runs, since the script moves the clock on by 2255. A name made at the
    // end would say 6 and 311.
    const platform::calendar_time now = platform::local_time();
    run_a_task();

    const std::string name = concat("/2020\xC4\xEA", 1, "\xD4\xC2", now.day, "\xC8\xD5", now.hour, "\xCA\xB1",
                                    now.minute, "\xB7\xD6", 4, "\xC3\xEB", "56.txt");
    std::ostringstream text;
    // If the file is missing, nothing is inserted and the comparison with the uploaded tree fails.
    text << std::ifstream(folder.string() + name).rdbuf();
    EXPECT_EQ(text.str(), engine.uploads.received.at(0).tree->to_text());
    std::filesystem::remove_all(folder);
}

TEST_F(statistics, nothing_is_uploaded_for_other_kinds_of_task_or_without_data_objects) {
    run_a_task(BT_TASK);
    add_download(MiB).bridge->SetPermitOverlapDownload(PROGRESSIVE_DISPATCH, 1);
    downloads.clear();
    // Set last, so that the torrent and the progressive task are turned down for what they are and
    // not for want of data objects.
    engine.refuses_objects = true;
    run_a_task();
    EXPECT_TRUE(engine.uploads.received.empty());
}

} // namespace
} // namespace rangeherd::test
