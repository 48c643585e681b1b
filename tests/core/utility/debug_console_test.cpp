/*
 * Checks how a debug console is published under a name and reached through a COM object that may
 * outlive it. Creating a console registers a wrapper with the current registry, and destroying it
 * unregisters that wrapper again. A registry therefore has to exist before the console and remain
 * until after it, which the order of declaration provides. Answers come back through a setter,
 * which ask() turns into plain text.
 */
#include "dispatcher/core/base/text.h"
#include "dispatcher/core/com/setters.h"
#include "dispatcher/core/utility/debug_console.h"
#include "host/objects/counted.h"

#include <gtest/gtest.h>
#include <map>

namespace rangeherd {
namespace {

struct console_registry final : host::counted<IDebugConsoleRegistry> {
    std::map<std::string, com_ptr<IDebugConsoleObject>> consoles;

    console_registry() { set_debug_console_registry(this); }
    ~console_registry() override { set_debug_console_registry(nullptr); }

    HRESULT RANGEHERD_CALL Register(string_ref name, IDebugConsoleObject* console) override {
        // Holds a reference of its own, which keeps the wrapper alive until Unregister erases the
        // entry.
        consoles[std::string(name.view())] = query<IDebugConsoleObject>(*console);
        return S_OK;
    }
    HRESULT RANGEHERD_CALL Unregister(string_ref name, IDebugConsoleObject* console) override {
        EXPECT_EQ(consoles[std::string(name.view())].get(), console);
        consoles.erase(std::string(name.view()));
        return S_OK;
    }
};

struct echo_console : debug_console_sub {
    echo_console() : debug_console_sub("echo") {}

    std::string commands(const std::vector<std::string>& arguments) override {
        // Needs two arguments; at() throws when there are fewer.
        return arguments.at(0) + "|" + arguments.at(1);
    }
    std::string execute(const std::string& command) override { return "ran " + command; }
};

// The text that a method delivers, or "failed".
template <class Method, class... Arguments>
std::string ask(IDebugConsoleObject& console, Method method, Arguments... arguments) {
    // This text remains if a method reports success without having called the setter, which sets
    // that case apart from "failed".
    std::string text = "nothing delivered";
    CStringSetter setter(&text);
    return (console.*method)(arguments..., &setter) == S_OK ? text : "failed";
}

TEST(debug_console, is_published_and_answers_for_as_long_as_it_lives) {
    console_registry registry;
    auto console = std::make_unique<debug_console_sub>("plain");
    com_ptr<IDebugConsoleObject> face = registry.consoles.at("plain");

    // The name delivered is the console's address as text, not the "plain" it is registered under.
    EXPECT_EQ(ask(*face, &IDebugConsoleObject::GetName), concat(static_cast<const void*>(console.get())));
    EXPECT_EQ(ask(*face, &IDebugConsoleObject::GetCommands, 0U, nullptr), "the guy is too lazy to write commands");
    EXPECT_EQ(ask(*face, &IDebugConsoleObject::GetHelp), "the guy is too lazy to write help.");
    EXPECT_EQ(ask(*face, &IDebugConsoleObject::Execute, "anything"), "");

    // The wrapper survives through face alone. Its calls must now fail instead of reaching the
    // destroyed console, and the last release brings the live count to 0.
    console.reset();
    EXPECT_TRUE(registry.consoles.empty());
    EXPECT_EQ(ask(*face, &IDebugConsoleObject::GetHelp), "failed");
    EXPECT_EQ(CDebugConsoleObject::live_count(), 1U);
    face.reset();
    EXPECT_EQ(CDebugConsoleObject::live_count(), 0U);
}

TEST(debug_console, arguments_reach_the_derived_console) {
    console_registry registry;
    const echo_console console;
    IDebugConsoleObject& face = *registry.consoles.at("echo");

    // The first argument covers 5 characters of a longer text, so it has no terminator of its own.
    // "pipes" arrives only if the length is respected.
    const string_ref arguments[] = {{"pipes and more", 5}, "all"};
    EXPECT_EQ(ask(face, &IDebugConsoleObject::GetCommands, 2U, arguments), "pipes|all");
    // No arguments with a null array were accepted above; a count of 2 with a null array is an
    // error.
    EXPECT_EQ(ask(face, &IDebugConsoleObject::GetCommands, 2U, static_cast<const string_ref*>(nullptr)), "failed");
    EXPECT_EQ(ask(face, &IDebugConsoleObject::Execute, arguments[0]), "ran pipes");
}

TEST(debug_console, a_wrapper_deletes_only_the_console_that_it_owns) {
    struct watched_console : debug_console_sub {
        explicit watched_console(int& counter) : debug_console_sub("watched"), deaths(counter) {}
        ~watched_console() override { ++deaths; }
        int& deaths;
    };
    // Declared before the borrowed console, whose destructor still increments it at the end of the
    // scope.
    int deaths = 0;
    watched_console borrowed(deaths);
    EXPECT_EQ(CDebugConsoleObject::live_count(), 0U) << "there is no registry to publish in";

    auto wrapper = make_com<CDebugConsoleObject>();
    wrapper->attach(std::make_unique<watched_console>(deaths));
    // Attaching another console deletes the owned one, so the count is 1. At the end the second
    // owned one makes it 2; deleting the borrowed one as well would give 3.
    wrapper->attach(&borrowed);
    EXPECT_EQ(deaths, 1);
    wrapper->attach(std::make_unique<watched_console>(deaths));
    wrapper.reset();
    EXPECT_EQ(deaths, 2);
}

} // namespace
} // namespace rangeherd
