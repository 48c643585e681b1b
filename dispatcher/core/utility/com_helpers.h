// COM objects from modules that the system's registry does not know, and where an interface's code lies.
#pragma once

#include "platform/module.h"

#include <rangeherd/com.h>

namespace rangeherd {

// True when `out` was set.
bool create_instance_from_module(platform::module_handle module, const CLSID& clsid, const IID& wanted, void** out);

bool module_can_unload(platform::module_handle module);

// The module stays loaded, for the caller to unload, only when an instance was made; otherwise the answer is null.
platform::module_handle load_and_create_instance(const char* file, const CLSID& clsid, const IID& wanted, void** out);

// "file:0xBASE[OFFSET]" for the code behind a slot, and the same with "[a.b.c.d]" after the file.
std::string describe_interface(const IUnknown* object, int slot);
std::string describe_interface_version(const IUnknown* object, int slot);

} // namespace rangeherd
