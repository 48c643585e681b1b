// Macros, because the resource compiler reads this too.
#pragma once

#define RESOURCE_MODULE_NAME 100
#define RESOURCE_CLASS_DESCRIPTION 102
#define RESOURCE_REGISTRY_SCRIPT 103
