/*
 * Adds a 100 MiB task to the engine at construction and, after start() in SetUp, builds the frame
 * through which tests reach the task's wrappers.
 */
#pragma once

#include "tests/support/plugin_test.h"
#include "tests/support/task_frame.h"

namespace rangeherd::test {

// One task's wrappers, driven by hand.
class wrapper_test : public plugin_test {
protected:
    void SetUp() override {
        start();
        frame = std::make_unique<task_frame>(task);
    }

    data_pipe_wrapper& wrapper(const host::pipe& pipe) const { return *frame->wrapper_of(pipe); }

    host::task& task = engine.add_task(100 * MiB);
    std::unique_ptr<task_frame> frame;
};

} // namespace rangeherd::test
