#pragma once

#include "host/simulation/duties.h"

namespace rangeherd::host {

class download;

// The network beneath one pipe: it connects, moves data, asks for work and fails.
class connection : public std::enable_shared_from_this<connection> {
public:
    connection(world& its_world, download& its_download, source& its_source, pipe& its_pipe);
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;
    ~connection();

    // Starts on new work, or asks for some.
    void review();

    // Fails if its source has died, by chance, or by the engine's time-outs.
    void try_its_luck(u64 step_ms);

    // What it could have moved in the step that ends now, in thousandths of a byte.
    u64 demand(u64 step_ms) const;
    void transfer(u64 granted, u64 step_ms);

    pipe& face() const { return *_pipe; }
    source& far_end() const { return _source; }

private:
    enum class hunger { none, low, dry };

    void on_open();
    void on_close();
    void on_change_ranges();

    void connect();
    void accept_only();
    void reconnect();
    void fail();

    std::optional<range> find_work();
    bool must_reconnect_for(range work) const;
    void take_up_work();
    hunger feel_hunger() const;
    bool is_flowing() const;
    u64 move_data(u64 most_bytes);

    // An action that is dropped if the pipe is closed or opened anew before it runs.
    world::action while_current(std::function<void()> step);

    world& _world;
    download& _download;
    source& _source;
    com_ptr<pipe> _pipe;

    u32 _attempt = 0;
    std::optional<range> _work; // the run of bytes that comes next
    u64 _data_from = 0;         // the moment from which that work's data arrives
    u64 _credit = 0;            // thousandths of a byte left over from the last step
    hunger _asked_for = hunger::none;
    u64 _asked_at = never;
    bool _has_new_data = false; // since then
    pipe_watch _watch;
};

} // namespace rangeherd::host
