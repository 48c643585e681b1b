/*
 * Loads the built plugin module through its class factory and checks the helpers that load,
 * describe and release such modules. The fixture owns a module handle and one instance; the
 * instance has to go first, because its code lives in the module. The remaining tests need no
 * loaded instance and cover the failures.
 */
#include "dispatcher/core/base/module_name.h"
#include "dispatcher/core/com/interface_module.h"
#include "dispatcher/core/utility/com_helpers.h"

#include <rangeherd/com_ptr.h>
#include <rangeherd/plugin.h>

#include <gmock/gmock.h>

namespace rangeherd {
namespace {

class built_module : public testing::Test {
protected:
    void SetUp() override {
        module = load_and_create_instance(RANGEHERD_MODULE_PATH, CLSID_DispatcherMain, IQuarrowPlugin::iid,
                                          plugin.put_void());
        ASSERT_NE(module, nullptr);
    }
    // Runs even when the assertion in SetUp failed, hence the null check. Releasing the plugin
    // after the unload would call code that is no longer mapped.
    void TearDown() override {
        plugin.reset();
        if (module != nullptr) platform::unload_module(module);
    }

    platform::module_handle module = nullptr;
    com_ptr<IQuarrowPlugin> plugin;
};

TEST_F(built_module, can_unload_once_its_instance_is_released) {
    EXPECT_EQ(plugin->DumpStatus(), S_FALSE);
    EXPECT_FALSE(module_can_unload(module));
    plugin.reset();
    EXPECT_TRUE(module_can_unload(module));
}

TEST_F(built_module, an_interface_is_described_by_the_place_of_its_code) {
    constexpr int init_slot = 4;
    const std::string text = describe_interface(plugin.get(), init_slot);
    // The last ":0x" is searched for, since a path may hold a colon of its own, as after a Windows
    // drive letter.
    const std::string file = text.substr(0, text.rfind(":0x"));
    const std::string place = text.substr(file.size());
    const auto number_after = [&](char mark) { return std::stoull(place.substr(place.find(mark) + 1), nullptr, 16); };

    EXPECT_THAT(base_name_of(file), testing::StartsWith("rangeherd."));
    // The number after the colon and the one after the bracket add up to the address of the slot's
    // code: 0x1000 and 0x20 would mean 0x1020.
    EXPECT_EQ(number_after(':') + number_after('['),
              reinterpret_cast<std::uintptr_t>(interface_slot_code(plugin.get(), init_slot)));
    EXPECT_EQ(describe_interface_version(plugin.get(), init_slot), file + "[0.0.0.0]" + place);
}

TEST(com_helpers, a_missing_file_class_or_interface_gives_no_module) {
    void* object = nullptr;
    EXPECT_EQ(load_and_create_instance("no-such-module", CLSID_DispatcherMain, IUnknown::iid, &object), nullptr);
    // A library id is not a class of the module, and in the next call the class exists but does
    // not offer IClassFactory. Both must give no module and leave object null.
    EXPECT_EQ(load_and_create_instance(RANGEHERD_MODULE_PATH, LIBID_rangeherd, IUnknown::iid, &object), nullptr);
    EXPECT_EQ(load_and_create_instance(RANGEHERD_MODULE_PATH, CLSID_DispatcherMain, IClassFactory::iid, &object),
              nullptr);
    EXPECT_EQ(object, nullptr);
}

TEST(com_helpers, an_unreadable_interface_is_described_as_bad) {
    EXPECT_EQ(describe_interface(nullptr, 0), "Bad IUnknown:0x00000000");
    // The address is printed with eight upper-case hex digits, zeros in front; the pointer is
    // never a real object.
    EXPECT_EQ(describe_interface_version(reinterpret_cast<IUnknown*>(0xAB0), 0), "Bad IUnknown:0x00000AB0");
}

} // namespace
} // namespace rangeherd
