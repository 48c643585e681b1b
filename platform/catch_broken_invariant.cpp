#include "platform/catch_broken_invariant.h"

#include <rangeherd/broken_invariant.h>

namespace rangeherd::platform {

std::optional<std::string> catch_broken_invariant(const std::function<void()>& work) {
    try {
        work();
    } catch (const broken_invariant& broken) {
        return broken.what();
    }
    return std::nullopt;
}

} // namespace rangeherd::platform
