// libFuzzer's entry: each input is a script for a fresh engine, against the module linked into this program.
#include "tests/fuzz/hostile_host.h"

#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

namespace {

// Longer scripts find nothing that shorter ones miss, and slow every run down.
constexpr std::size_t max_commands = 400;

} // namespace

// The log is off unless the script turns it on, and its lines go nowhere: only building them matters.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace rangeherd::fuzz;
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    std::vector<command> script = read_script({reinterpret_cast<const char*>(data), size});
    if (script.size() > max_commands) script.resize(max_commands);
    hostile_host().run(script);
    return 0;
}
