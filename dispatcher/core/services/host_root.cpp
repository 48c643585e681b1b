#include "dispatcher/core/services/host_root.h"

namespace rangeherd {
namespace {

IQuarrowHost* root = nullptr;

} // namespace

IQuarrowHost* get_host() { return root; }
void set_host(IQuarrowHost* host) { root = host; }

} // namespace rangeherd
