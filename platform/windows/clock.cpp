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

i64 time_of_day() { return ms_since_1970_of(system_time()) / 1000; }

calendar_time local_time() {
    const FILETIME now = system_time();
    FILETIME shifted{};
    SYSTEMTIME local{};
    FileTimeToLocalFileTime(&now, &shifted);
    FileTimeToSystemTime(&shifted, &local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, local.wMilliseconds};
}

} // namespace rangeherd::platform
