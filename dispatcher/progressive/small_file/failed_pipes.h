#pragma once

#include "dispatcher/core/base/text.h"
#include "dispatcher/core/task/task_faces.h"

namespace rangeherd::small_file {

// Retries the failed pipes whose delay has passed, deletes those that failed too often, and abandons a resource
// that loses all its pipes that way. It removes wrappers, so it runs before the survey.
void process_connect_failed_res(addressed owner, const resource_getter& resources, u32 origin_retry_count);

} // namespace rangeherd::small_file
