// All that an engine compiles against.
#pragma once

#include <rangeherd/bridge.h>
#include <rangeherd/broken_invariant.h>
#include <rangeherd/com_ptr.h>
#include <rangeherd/debug_console.h>
#include <rangeherd/pipe.h>
#include <rangeherd/plugin.h>
#include <rangeherd/resource.h>
#include <rangeherd/services.h>
#include <rangeherd/task.h>
