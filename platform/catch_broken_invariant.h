// For hosts and tests, never for the module.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace rangeherd::platform {

// Runs `work`, and gives the message of the broken invariant that cut it short, if one did.
std::optional<std::string> catch_broken_invariant(const std::function<void()>& work);

} // namespace rangeherd::platform
