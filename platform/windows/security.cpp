#include "platform/security.h"

#include <windows.h>

#include <array>

namespace rangeherd::platform {

static_assert(sizeof(security_descriptor) == sizeof(SECURITY_DESCRIPTOR));
static_assert(sizeof(security_attributes) == sizeof(SECURITY_ATTRIBUTES));

namespace {

// Use, not control: no WRITE_DAC, WRITE_OWNER or DELETE.
constexpr DWORD everyones_rights = GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE;

// The descriptor points at its list, so the list lives as long as the process.
struct everyone_list {
    alignas(DWORD) std::array<BYTE, sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE> acl{};
    bool made = false;

    everyone_list() {
        std::array<BYTE, SECURITY_MAX_SID_SIZE> sid{};
        DWORD sid_size = sid.size();
        auto* list = reinterpret_cast<ACL*>(acl.data());
        made = CreateWellKnownSid(WinWorldSid, nullptr, sid.data(), &sid_size) &&
               InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION) &&
               AddAccessAllowedAce(list, ACL_REVISION, everyones_rights, sid.data());
    }
};

} // namespace

std::optional<security_descriptor> descriptor_open_to_everyone() {
    static everyone_list everyone;
    security_descriptor descriptor{};
    if (!everyone.made) return std::nullopt;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)) return std::nullopt;
    if (!SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<ACL*>(everyone.acl.data()), FALSE))
        return std::nullopt;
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
