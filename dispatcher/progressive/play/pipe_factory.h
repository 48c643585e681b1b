#pragma once

#include "dispatcher/core/task/data_pipe_wrapper.h"

namespace rangeherd {

// Picks the kind of wrapper by the interfaces of the host's pipe. The bridge hands it down to the wrappers.
com_ptr<data_pipe_wrapper> make_data_pipe_wrapper(IDataPipe* pipe, resource_wrapper* resource, wrapper_owner* owner);

} // namespace rangeherd
