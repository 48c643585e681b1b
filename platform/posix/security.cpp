#include "platform/security.h"

namespace rangeherd::platform {

std::optional<security_descriptor> descriptor_with_null_access_list() { return std::nullopt; }

bool may_lock_service_database() { return false; }

} // namespace rangeherd::platform
