// For the member functions of data_pipe_wrapper, whose log lines begin with the wrapper's address.
#pragma once

#include "dispatcher/core/base/log.h"

#define PIPE_LOG(level, ...) LOG_AT(logs::data_pipe_wrapper, log_level::level, addressed{this}, __VA_ARGS__)
#define PIPE_LOG_ON_EXIT(level, ...) LOG_ON_EXIT(logs::data_pipe_wrapper, level, addressed{this}, __VA_ARGS__)
