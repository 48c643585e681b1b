// What a careless or hostile engine may pass without making a listed mistake: each call answers an error code and
// changes nothing, and the engine's process lives on.
#include "tests/support/log_capture.h"
#include "tests/support/plugin_test.h"

#include <functional>

namespace rangeherd::test {
namespace {

using namespace host::kinds;
using hostile_engine = plugin_test;

constexpr u64 GiB = u64{1024} * MiB;
constexpr u64 TiB = 1024 * GiB;

TEST_F(hostile_engine, a_torrent_or_emule_task_past_the_block_bound_gets_no_bridge) {
    const struct {
        u32 type;
        u64 size;
        HRESULT answer;
    } cases[] = {
        {BT_TASK, 4 * TiB, S_OK}, // 2^25 blocks of 128 KiB, the bound
        {BT_TASK, 4 * TiB + 1, E_FILE_TOO_LARGE},
        {EMULE_TASK, u64{1} << 63, E_FILE_TOO_LARGE},
        {ORDINARY_TASK, u64{1} << 63, S_OK}, // the server strategy holds no record per block
    };
    start();
    const auto service = query<IDownloadDispatcher2>(plugin.object());
    for (const auto& each : cases) {
        host::task& task = engine.add_task(each.size);
        task.type = each.type;
        com_ptr<IDispatcherBridge> made;
        EXPECT_EQ(service->CreateDispatcherBridge(&task, &task, &task, &task, made.put()), each.answer) << each.size;
        EXPECT_EQ(made.get() != nullptr, each.answer == S_OK) << each.size;
    }
}

TEST_F(hostile_engine, a_block_size_past_the_bound_is_refused_and_the_last_one_kept) {
    download& one = add_download(GiB, BT_TASK);
    ASSERT_EQ(one.bridge->SetBlockSize(2), E_FILE_TOO_LARGE); // 2^29 blocks
    ASSERT_EQ(one.bridge->SetBlockSize(16), E_FILE_TOO_LARGE);
    EXPECT_EQ(one.bridge->SetBlockSize(32), S_OK); // 2^25 blocks
    EXPECT_EQ(one.bridge->SetBlockSize(16 * KiB), S_OK);
    ASSERT_EQ(one.bridge->SetBlockSize(8), E_FILE_TOO_LARGE);

    // Had a refused size been taken, this cycle would need gigabytes.
    host::pipe& pipe = one.accept(bt);
    pipe.ask_for_ranges();
    EXPECT_FALSE(pipe.assigned.empty());

    // A server task keeps any block size.
    EXPECT_EQ(add_download(GiB).bridge->SetBlockSize(2), S_OK);
}

TEST_F(hostile_engine, a_size_learnt_past_the_bound_is_refused_and_the_task_keeps_what_it_had) {
    download& one = add_download(0, EMULE_TASK);
    host::pipe& pipe = one.accept(emule);
    pipe.ask_for_ranges();
    const host::range_set before = pipe.assigned;
    ASSERT_FALSE(before.empty());

    one.task.learn_size(u64{1} << 63);
    const range whole = one.task.whole_file();
    EXPECT_EQ(one.bridge->DispatchRanges({1, &whole}), E_FILE_TOO_LARGE);
    engine.advance(4000);
    EXPECT_EQ(pipe.assigned, before);

    one.task.learn_size(GiB);
    const range sound = one.task.whole_file();
    EXPECT_EQ(one.bridge->DispatchRanges({1, &sound}), S_OK);
}

TEST_F(hostile_engine, no_log_line_ends_the_process_after_data_of_the_whole_u64_range) {
    download& one = add_download(10 * MiB);
    one.bridge->SetPermitOverlapDownload(PROGRESSIVE_DISPATCH, 1);
    engine.advance(1);
    host::pipe& pipe = one.accept(peer);
    const log_capture log(log_level::debug);
    pipe.raise(&IDataPipeEvents::OnRecvData, u64{0}, length_to_end);
    engine.advance(2000);
    EXPECT_TRUE(log.contains("discard ratio:"));
}

TEST_F(hostile_engine, uninit_is_refused_while_a_bridge_lives_and_the_bridge_goes_on) {
    download& one = add_download(MiB);
    host::resource& source = one.add(http);
    EXPECT_EQ(plugin.uninit(), E_ILLEGAL_METHOD_CALL);
    engine.advance(5000); // the bridge's timer and the global tick still find their services
    EXPECT_GT(source.pipes.at(0)->opens, 0U);
    downloads.clear();
    EXPECT_EQ(plugin.uninit(), S_OK);
}

TEST_F(hostile_engine, uninit_inside_create_data_pipe_after_the_last_release_is_refused) {
    download& one = add_download(MiB);
    host::resource& source = one.task.add_resource(http);
    HRESULT inside = S_OK;
    source.on_create_pipe = [&](host::pipe&) {
        source.on_create_pipe = nullptr;
        one.bridge.reset();
        inside = plugin.uninit();
    };
    one.insert(source);
    EXPECT_EQ(inside, E_ILLEGAL_METHOD_CALL);
    EXPECT_EQ(plugin.uninit(), S_OK);
}

TEST_F(hostile_engine, the_factory_makes_no_second_plugin_object_while_the_first_lives) {
    start();
    com_ptr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_DispatcherMain, IClassFactory::iid, factory.put_void()), S_OK);
    com_ptr<IQuarrowPlugin> second;
    EXPECT_EQ(factory->CreateInstance(nullptr, IQuarrowPlugin::iid, second.put_void()), E_ILLEGAL_METHOD_CALL);
    EXPECT_EQ(second.get(), nullptr);
}

TEST_F(hostile_engine, a_null_out_pointer_answers_e_pointer) {
    download& one = add_download(MiB);
    IDispatcherBridge& bridge = *one.bridge;
    const auto service = query<IDownloadDispatcher2>(plugin.object());
    const auto statistics = query<IStatObject>(plugin.object());
    host::task& task = one.task;
    const std::pair<std::string_view, std::function<HRESULT()>> calls[] = {
        {"GetSpeed", [&] { return bridge.GetSpeed(nullptr); }},
        {"GetResourceCount", [&] { return bridge.GetResourceCount(nullptr); }},
        {"GetResources", [&] { return bridge.GetResources(nullptr); }},
        {"GetPipeCount", [&] { return bridge.GetPipeCount(nullptr); }},
        {"GetPipes", [&] { return bridge.GetPipes(nullptr); }},
        {"GetResourcePipeCount", [&] { return bridge.GetResourcePipeCount(nullptr, nullptr); }},
        {"QueryInterface", [&] { return bridge.QueryInterface(IDispatcherBridge::iid, nullptr); }},
        {"CreateDispatcherBridge",
         [&] { return service->CreateDispatcherBridge(&task, &task, &task, &task, nullptr); }},
        {"GetTotalSpeed", [&] { return service->GetTotalSpeed(nullptr); }},
        {"GetPluginObject", [&] { return plugin.object().GetPluginObject(nullptr); }},
        {"GetName", [&] { return statistics->GetName(nullptr); }},
        {"GetStatData", [&] { return statistics->GetStatData(nullptr); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), E_POINTER) << name;
}

} // namespace
} // namespace rangeherd::test
