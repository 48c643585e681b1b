/*
 * Drives the plugin the way a host does, through its factory, init, uninit and queried interfaces,
 * and then checks what is left behind. The first test takes its entry points from a module file,
 * while the factory test calls the exported functions directly. The fixture tests share one engine
 * and one plugin object, so the order of start and stop within a test decides what each call may
 * answer.
 */
#include "dispatcher/connect_dispatch/global/global_dispatcher.h"
#include "tests/support/plugin_test.h"

namespace rangeherd::test {
namespace {

TEST(built_module, starts_and_stops_twice_and_gives_everything_back) {
    const host::module_file module(RANGEHERD_MODULE_PATH);
    host::engine engine;
    host::plugin plugin(engine, module.entries());
    // The second round shows that uninit leaves the same object fit for another init.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(plugin.init(), S_OK);
        host::task& task = engine.add_task(MiB);
        host::resource& source = task.add_resource(host::kinds::http);
        auto bridge = plugin.create_bridge(task);
        bridge->InsertResource(&source);
        engine.advance(5000);
        EXPECT_GT(source.pipes.at(0)->opens, 0U);
        // After detach the test holds a plain reference, so a result of 0 shows that nothing else
        // still holds the bridge.
        EXPECT_EQ(bridge.detach()->Release(), 0U);
        EXPECT_EQ(plugin.uninit(), S_OK);
        // The plugin object outlives uninit, so the module must stay loaded until finish has let
        // go of it.
        EXPECT_EQ(module.entries().can_unload_now(), S_FALSE);
    }
    plugin.finish();
    EXPECT_EQ(module.entries().can_unload_now(), S_OK);
    EXPECT_EQ(engine.outstanding_references(), 0);
    EXPECT_THAT(engine.violations, testing::IsEmpty());
}

TEST(class_factory, knows_one_class_and_can_lock_the_module) {
    com_ptr<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(CLSID_HostData, IClassFactory::iid, factory.put_void()), CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(DllGetClassObject(CLSID_DispatcherMain, IClassFactory::iid, factory.put_void()), S_OK);
    com_ptr<IUnknown> object;
    EXPECT_EQ(factory->CreateInstance(factory.get(), IUnknown::iid, object.put_void()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IHostData::iid, object.put_void()), E_NOINTERFACE);

    // The lock belongs to the module and not to the factory: it still counts after the factory is
    // gone, and a second factory can undo it.
    factory->LockServer(1);
    factory.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    DllGetClassObject(CLSID_DispatcherMain, IClassFactory::iid, factory.put_void());
    factory->LockServer(0);
    factory.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

using plugin_object = plugin_test;

TEST_F(plugin_object, init_fails_and_undoes_itself_when_a_service_is_missing) {
    for (const IID& service : {IAsynTimerService::iid, IStatDat::iid, ISettingService::iid, ISpeedLimitService::iid}) {
        // The assignment replaces the list, so exactly one service is missing in each pass.
        engine.withheld = {service};
        EXPECT_EQ(plugin.init(), E_FAIL);
        EXPECT_EQ(engine.outstanding_references(), 0);
        EXPECT_THAT(engine.subscribers, testing::IsEmpty());
        EXPECT_EQ(engine.settings.subscriber_count(), 0U);
    }
    engine.withheld.clear();
    start();
}

TEST_F(plugin_object, does_nothing_outside_init_and_uninit) {
    start();
    stop();
    host::task& task = engine.add_task(MiB);
    const auto service = query<IDownloadDispatcher2>(plugin.object());
    com_ptr<IDispatcherBridge> bridge;
    u32 speed = 0;
    EXPECT_EQ(service->CreateDispatcherBridge(&task, &task, &task, &task, bridge.put()), E_FAIL);
    EXPECT_EQ(service->GetTotalSpeed(&speed), E_FAIL);
    EXPECT_EQ(service->SetMaxUdtConnectionCount(5), E_FAIL);
    EXPECT_EQ(query<ISettingEvents>(plugin.object())->OnInt64Changed("env", "user_download_speed_limit", 0, 5), S_OK);
    EXPECT_EQ(plugin.object().Uninit(), S_OK);
    EXPECT_THAT(engine.timers.pending(), testing::IsEmpty());
}

TEST_F(plugin_object, takes_the_low_word_of_a_change_in_the_section_env_only) {
    start();
    const auto settings = query<ISettingEvents>(plugin.object());
    // Kept for comparison, because a name that differs only in the case of one letter must leave
    // the limit as it was.
    const u32 before = global_dispatcher::get_instance().get_max_udt_connection_count();
    EXPECT_EQ(settings->OnInt64Changed("Env", "user_global_udt_connection_limit", 0, 9), S_OK);
    EXPECT_EQ(settings->OnInt64Changed("env", "User_global_udt_connection_limit", 0, 9), S_OK);
    EXPECT_EQ(global_dispatcher::get_instance().get_max_udt_connection_count(), before);

    // The value is 4294967303, or 0x100000007, and its low 32 bits are 7.
    EXPECT_EQ(settings->OnInt64Changed("env", "user_global_udt_connection_limit", 0, (i64{1} << 32) + 7), S_OK);
    EXPECT_EQ(global_dispatcher::get_instance().get_max_udt_connection_count(), 7U);
}

TEST_F(plugin_object, reports_the_bytes_received_since_init) {
    const auto reported = [&] {
        com_ptr<IHostData> data;
        // Stays -1 when no data object can be had, which sets a failure apart from a true count of
        // 0.
        i64 bytes = -1;
        if (query<IStatObject>(plugin.object())->GetStatData(data.put_void()) == S_OK)
            data->GetInt64("total_download_bytes", &bytes);
        return bytes;
    };
    host::pipe& pipe = add_download(MiB).accept(host::kinds::peer);
    for (const u64 pos : {0U, 1000U, 2000U}) pipe.receive({pos, 1000});
    EXPECT_EQ(reported(), 3000);
    stop();
    start();
    EXPECT_EQ(reported(), 0);
    engine.refuses_objects = true;
    EXPECT_EQ(reported(), -1);
}

} // namespace
} // namespace rangeherd::test
