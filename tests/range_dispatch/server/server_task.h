// A task under the server strategy, written down in a line or two.
#pragma once

#include "dispatcher/range_dispatch/server/normal_dispatcher_imp2.h"
#include "tests/support/plugin_test.h"
#include "tests/support/task_frame.h"

namespace rangeherd::test {

struct task_state {
    u64 size = 1000;
    std::string needed = "0-end";
    std::string errors{};
    std::string repaired{}; // what the first pipe's resource has fetched again of the first error range
    std::string priority{};
    std::string requested{};
    u32 block_size = 1;
    bool overlap = false;
};

enum class link { connected, connecting, adopted };

// A peer's base length is 100, so while its speed is unknown it wants 100 bytes in hand and is given 200.
struct pipe_state {
    i32 kind = host::kinds::http;
    bool same_source = false; // as the pipe before
    bool origin = false;
    std::string holds = "0-end";
    std::string work{};
    u64 at = no_position;
    u32 speed = unknown_speed; // a multiple of 10
    u32 connect_ms = 0;
    link state = link::connected;
    bool keep_alive = true; // counts for peers only
};

class server_task {
public:
    server_task(host::engine& engine, const task_state& state, const std::vector<pipe_state>& pipe_states);

    // Runs a cycle, and answers every pipe's work, as in "0-500 | - | 500-600 900-1000".
    std::string cycle();

    host::task& task;
    task_frame frame;
    std::vector<host::pipe*> pipes;

private:
    void add_pipe(const pipe_state& state);
    void measure(const std::vector<pipe_state>& pipe_states);

    range_queue _requested;
    normal_dispatcher_imp2 _strategy;
};

// Blocks are divided down to 10 bytes.
class server_strategy : public plugin_test {
protected:
    server_strategy() {
        engine.settings.set("normal_dispatcher", "min_divide_len", i64{10});
        start();
    }
};

} // namespace rangeherd::test
