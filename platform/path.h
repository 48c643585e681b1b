#pragma once

namespace rangeherd::platform {

#ifdef _WIN32
inline constexpr char path_separator = '\\';
#else
inline constexpr char path_separator = '/';
#endif

} // namespace rangeherd::platform
