/*
 * Replaces the root logger's appenders with one that writes to standard error in the layout
 * defined here.
 */
#include "host/simulation/logging.h"

#include "platform/clock.h"

#include <log4cplus/consoleappender.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

namespace rangeherd::host {
namespace {

class tick_layout : public log4cplus::Layout {
public:
    void formatAndAppend(log4cplus::tostream& out, const log4cplus::spi::InternalLoggingEvent& event) override {
        out << platform::tick_count() << ' ' << llmCache.toString(event.getLogLevel()) << ' ' << event.getLoggerName()
            << ": " << event.getMessage() << '\n';
    }
};

} // namespace

void configure_logging(const std::string& level) {
    constexpr bool to_standard_error = true;
    // The shared pointer counts references and takes over the released appender, so nothing else
    // may delete it.
    const log4cplus::SharedAppenderPtr console(
        std::make_unique<log4cplus::ConsoleAppender>(to_standard_error).release());
    console->setLayout(std::make_unique<tick_layout>());

    log4cplus::Logger root = log4cplus::Logger::getRoot();
    // Removed first, so that configuring a second time does not print lines twice.
    root.removeAllAppenders();
    root.addAppender(console);
    // Loggers without a level of their own inherit this one.
    root.setLogLevel(log4cplus::getLogLevelManager().fromString(level));
}

} // namespace rangeherd::host
