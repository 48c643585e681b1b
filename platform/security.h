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

// Every user may use an object made with it, but only its owner may change who may: with no access list at all,
// anyone could take the object over.
std::optional<security_descriptor> descriptor_open_to_everyone();

// Also true when somebody else holds the lock.
bool may_lock_service_database();

} // namespace rangeherd::platform
