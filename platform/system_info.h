// Facts about the machine. Where an answer is missing, `last_error` tells why.
#pragma once

#include <rangeherd/types.h>

#include <array>
#include <optional>

namespace rangeherd::platform {

std::optional<std::string> user_name();

// Windows' language numbers; 0 for a language that has none here.
u16 system_language();
u16 ui_language();

struct screen_size {
    i32 width = 0;
    i32 height = 0;
};

// Zeros when it is not known.
screen_size primary_screen_size();

u64 physical_memory_bytes();

struct windows_version {
    static constexpr u32 platform_9x = 1;
    static constexpr u32 platform_nt = 2;

    u32 major_number = 0;
    u32 minor_number = 0;
    u32 build = 0;
    u32 platform_id = 0;
    std::string service_pack{};
};

std::optional<windows_version> running_windows_version();

// The most significant word first. Only Windows files carry one.
using file_version = std::array<u16, 4>;
std::optional<file_version> version_of_file(const char* path);

} // namespace rangeherd::platform
