// Windows' access control. Other systems have no counterpart, and grant nothing.
#pragma once

#include <rangeherd/types.h>

#include <array>
#include <optional>

namespace rangeherd::platform {

// Room for the system's own record.
struct security_descriptor {
    std::array<void*, 5> opaque;
};

// Laid out as the system's calls take it.
struct security_attributes {
    u32 length;
    security_descriptor* descriptor;
    i32 inherit_handle;
};

std::optional<security_descriptor> descriptor_with_null_access_list();

// Also true when somebody else holds the lock.
bool may_lock_service_database();

} // namespace rangeherd::platform
