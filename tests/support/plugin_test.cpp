/*
 * Starts and stops the plugin for a test and connects it to tasks of the simulated engine.
 * Downloads are dropped before the plugin shuts down, both in stop and in the destructor, which
 * looks at the engine's violations last so that those from the shutdown count too.
 */
#include "tests/support/plugin_test.h"

namespace rangeherd::test {

host::resource& download::insert(host::resource& source) {
    bridge->InsertResource(&source);
    return source;
}

host::pipe& download::accept(i32 kind) {
    host::resource& source = task.add_resource(kind);
    source.passive = true;
    host::pipe& pipe = insert(source).accept_pipe();
    EXPECT_EQ(bridge->InsertPassivePipe(&pipe), S_OK);
    return pipe;
}

plugin_test::~plugin_test() {
    downloads.clear();
    plugin.finish();
    EXPECT_THAT(engine.violations, testing::IsEmpty());
}

void plugin_test::start() {
    // The exchange makes a repeated call do nothing, so add_download can call this each time.
    if (std::exchange(_is_started, true)) return;
    EXPECT_EQ(plugin.init(), S_OK);
}

void plugin_test::stop() {
    downloads.clear();
    if (std::exchange(_is_started, false)) plugin.uninit();
}

download& plugin_test::add_download(u64 size, u32 type) {
    start();
    host::task& task = engine.add_task(size);
    task.type = type;
    downloads.push_back({task, plugin.create_bridge(task)});
    return downloads.back();
}

} // namespace rangeherd::test
