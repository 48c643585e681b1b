#pragma once

#include <rangeherd/com.h>

namespace rangeherd {

// The code behind one slot of an interface; null when the object or its table cannot be read.
const void* interface_slot_code(const IUnknown* object, int slot);

// The bare file name of the module that implements an interface; empty when it cannot be read.
std::string interface_module_name(const IUnknown* object);

} // namespace rangeherd
