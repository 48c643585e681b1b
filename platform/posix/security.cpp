#include "platform/security.h"

namespace rangeherd::platform {

std::optional<security_descriptor> descriptor_open_to_everyone() { return std::nullopt; }

bool may_lock_service_database() { return false; }

} // namespace rangeherd::platform
