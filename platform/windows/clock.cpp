#include "platform/clock.h"

#include "platform/windows/file_time.h"

namespace rangeherd::platform {
namespace {

FILETIME system_time() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

} // namespace

u32 tick_count() { return GetTickCount(); }

i64 time_of_day() { return (duration_of(system_time()) - from_1601_to_1970) / std::chrono::seconds(1); }

calendar_time local_time() {
    const FILETIME now = system_time();
    FILETIME shifted{};
    SYSTEMTIME local{};
    FileTimeToLocalFileTime(&now, &shifted);
    FileTimeToSystemTime(&shifted, &local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, local.wMilliseconds};
}

} // namespace rangeherd::platform
