#include "dispatcher/core/base/call_scope.h"

#include <utility>
#include <vector>

namespace rangeherd {
namespace {

int depth = 0;
std::vector<std::shared_ptr<void>> retired;

} // namespace

call_scope::call_scope() { ++depth; }

call_scope::~call_scope() {
    // Freeing releases host objects, which may call in and retire more; the scope stays open meanwhile.
    while (depth == 1 && !retired.empty()) {
        for (std::shared_ptr<void>& owner : std::exchange(retired, {})) owner.reset();
    }
    --depth;
}

void call_scope::keep(std::shared_ptr<void> owner) { retired.push_back(std::move(owner)); }

} // namespace rangeherd
