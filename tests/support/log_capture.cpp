/*
 * Copies the name and message of each event that reaches log4cplus's root logger into a list,
 * until the capture is destroyed. The constructor notes the root level before it changes it, and
 * the destructor puts it back and finds the appender by a name made from the capture's own
 * address. The appender writes through a reference to the list, so it must be removed before the
 * list goes.
 */
#include "tests/support/log_capture.h"

#include <algorithm>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

namespace rangeherd::test {
namespace {

class collector final : public log4cplus::Appender {
public:
    explicit collector(std::vector<log_capture::line>& lines) : _lines(lines) {}
    // log4cplus wants this call in the concrete appender's destructor, as it leads to the virtual
    // close, which the base destructor could no longer reach here.
    ~collector() override { destructorImpl(); }

    void close() override {}

private:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        _lines.push_back({event.getLoggerName(), event.getMessage()});
    }

    std::vector<log_capture::line>& _lines;
};

} // namespace

log_capture::log_capture(log_level level)
    : _name(concat(this)), _level_before(log4cplus::Logger::getRoot().getLogLevel()) {
    const log4cplus::SharedAppenderPtr appender(new collector(lines));
    appender->setName(_name);
    log4cplus::Logger::getRoot().addAppender(appender);
    log4cplus::Logger::getRoot().setLogLevel(static_cast<int>(level));
}

log_capture::~log_capture() {
    log4cplus::Logger::getRoot().setLogLevel(_level_before);
    log4cplus::Logger::getRoot().removeAppender(_name);
}

std::size_t log_capture::count(std::string_view text) const {
    const auto has_text = [text](const line& each) { return each.text.find(text) != std::string::npos; };
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), has_text));
}

} // namespace rangeherd::test
