// The DLL as Windows sees it. It is not loaded through platform::load_module here, so it keeps the real clock and
// raises real structured exceptions.
#include "host/objects/plugin.h"
#include "tests/support/log_capture.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <process.h>

namespace rangeherd {
namespace {

constexpr const char* dll = "rangeherd.dll";
constexpr const char* class_key = "CLSID\\{790987D5-8ACC-4383-9005-E35F0B59F9FD}";

class loaded_dll : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(module, nullptr); }
    ~loaded_dll() override { FreeLibrary(module); }

    template <class Record>
    const Record* at(DWORD offset) const {
        return reinterpret_cast<const Record*>(reinterpret_cast<const char*>(module) + offset);
    }

    std::string resource_string(UINT id) const {
        std::array<char, 64> text{};
        LoadStringA(module, id, text.data(), text.size());
        return text.data();
    }

    HMODULE module = LoadLibraryA(dll);
};

TEST_F(loaded_dll, exports_five_undecorated_names) {
    const auto* headers = at<IMAGE_NT_HEADERS>(at<IMAGE_DOS_HEADER>(0)->e_lfanew);
    const auto* table =
        at<IMAGE_EXPORT_DIRECTORY>(headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);
    std::vector<std::string> names;
    for (DWORD i = 0; i < table->NumberOfNames; ++i) names.emplace_back(at<char>(at<DWORD>(table->AddressOfNames)[i]));

    EXPECT_THAT(names, testing::ElementsAre("DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                            "DllUnregisterServer", "_msize"));
}

TEST_F(loaded_dll, brings_its_strings_and_its_allocator) {
    EXPECT_EQ(resource_string(100), "rangeherd");
    EXPECT_EQ(resource_string(102), "QuarrowPlugin Class");
    EXPECT_NE(GetModuleHandleA("ulma.dll"), nullptr);
}

EXCEPTION_RECORD raised;
std::string raised_message;

// There is no way back from a non-continuable exception, so its thread ends here.
LONG WINAPI record_and_end_thread(EXCEPTION_POINTERS* exception) {
    raised = *exception->ExceptionRecord;
    if (raised.NumberParameters == 1) raised_message = reinterpret_cast<const char*>(raised.ExceptionInformation[0]);
    ExitThread(0);
}

DWORD WINAPI ask_for_a_block_size(void* module) {
    return reinterpret_cast<std::size_t (*)(void*)>(platform::find_export(module, "_msize"))(nullptr);
}

TEST_F(loaded_dll, a_broken_invariant_reaches_a_handler_with_its_code_and_message) {
    void* handler = AddVectoredExceptionHandler(TRUE, record_and_end_thread);
    HANDLE thread = CreateThread(nullptr, 0, ask_for_a_block_size, module, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    RemoveVectoredExceptionHandler(handler);

    EXPECT_EQ(raised.ExceptionCode, 0xE0008001);
    EXPECT_EQ(raised.ExceptionFlags, DWORD{EXCEPTION_NONCONTINUABLE});
    EXPECT_THAT(raised_message, testing::StartsWith("_msize calls must debug not ture, file: "));
}

template <class... Options>
bool regsvr32(Options... options) {
    return _spawnlp(_P_WAIT, "regsvr32", "regsvr32", "/s", options..., dll, nullptr) == 0;
}

bool has_key(const char* path) {
    HKEY key = nullptr;
    return RegOpenKeyA(HKEY_CLASSES_ROOT, path, &key) == ERROR_SUCCESS && RegCloseKey(key) == ERROR_SUCCESS;
}

HRESULT create_by_class_id(com_ptr<IQuarrowPlugin>& plugin) {
    return CoCreateInstance(std::bit_cast<::CLSID>(CLSID_DispatcherMain), nullptr, CLSCTX_INPROC_SERVER,
                            std::bit_cast<::IID>(IQuarrowPlugin::iid), plugin.put_void());
}

// Plays a server that sends 64 KiB on each pipe at every turn.
void serve(host::resource& server) {
    for (host::pipe* pipe : std::vector(server.pipes)) {
        if (pipe->state == host::pipe::phase::connecting) pipe->connect();
        if (pipe->state != host::pipe::phase::connected) continue;
        if (const auto work = pipe->next_work())
            pipe->receive({work->pos, std::min<u64>(work->length, 64 * 1024)});
        else
            pipe->ask_for_ranges();
    }
}

void download_in_real_time(host::engine& engine) {
    constexpr DWORD turn_ms = 50;
    constexpr DWORD time_limit_ms = 60'000;

    host::task& task = engine.add_task(4 * 1024 * 1024);
    host::resource& server = task.add_resource(host::kinds::http);
    com_ptr<IDownloadDispatcher> service;
    com_ptr<IDispatcherBridge> bridge;
    ASSERT_EQ(engine.QueryService(IDownloadDispatcher::iid, service.put_void()), S_OK);
    ASSERT_EQ(service->CreateDispatcherBridge(&task, &task, &task, &task, bridge.put()), S_OK);
    bridge->InsertResource(&server);

    while (!task.needed.empty() && engine.timers.elapsed_ms() < time_limit_ms) {
        Sleep(turn_ms);
        engine.advance(turn_ms);
        serve(server);
    }
    EXPECT_TRUE(task.needed.empty());
}

TEST(registered_dll, downloads_a_file_through_com_and_leaves_nothing_behind) {
    ASSERT_TRUE(regsvr32());
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    com_ptr<IQuarrowPlugin> plugin;
    ASSERT_EQ(create_by_class_id(plugin), S_OK);

    test::log_capture log(log_level::info);
    host::engine engine;
    ASSERT_EQ(plugin->Init(&engine), S_OK);
    download_in_real_time(engine);
    plugin->Uninit();
    EXPECT_EQ(log.lines.at(0).logger, "[rangeherd.dll] CDispatcherMain") << "the host's log4cplus is the module's";

    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_NE(GetModuleHandleA(dll), nullptr);
    plugin.reset();
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_EQ(GetModuleHandleA(dll), nullptr);
    engine.report_leftovers();
    EXPECT_THAT(engine.violations, testing::IsEmpty());

    EXPECT_TRUE(regsvr32("/u"));
    EXPECT_EQ(create_by_class_id(plugin), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(has_key(class_key));
    EXPECT_TRUE(has_key("CLSID"));
    CoUninitialize();
}

} // namespace
} // namespace rangeherd
