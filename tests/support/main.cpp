#include <cstdlib>
#include <gmock/gmock.h>
#include <log4cplus/configurator.h>
#include <log4cplus/logger.h>

// The module's log is off. RANGEHERD_LOG=DEBUG (or any other level) shows it.
int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);

    const char* level = std::getenv("RANGEHERD_LOG");
    if (level != nullptr) log4cplus::BasicConfigurator::doConfigure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::getLogLevelManager().fromString(level ? level : "OFF"));

    return RUN_ALL_TESTS();
}
