#include "platform/security.h"

#include <windows.h>

namespace rangeherd::platform {

static_assert(sizeof(security_descriptor) == sizeof(SECURITY_DESCRIPTOR));
static_assert(sizeof(security_attributes) == sizeof(SECURITY_ATTRIBUTES));

std::optional<security_descriptor> descriptor_with_null_access_list() {
    security_descriptor descriptor{};
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)) return std::nullopt;
    if (!SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE)) return std::nullopt;
    return descriptor;
}

bool may_lock_service_database() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_LOCK);
    if (manager == nullptr) return false;

    SC_LOCK lock = LockServiceDatabase(manager);
    const bool allowed = lock != nullptr || GetLastError() == ERROR_SERVICE_DATABASE_LOCKED;
    if (lock != nullptr) UnlockServiceDatabase(lock);
    CloseServiceHandle(manager);
    return allowed;
}

} // namespace rangeherd::platform
