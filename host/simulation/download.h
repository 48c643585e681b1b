#pragma once

#include "host/objects/plugin.h"
#include "host/simulation/connection.h"
#include "host/simulation/file_store.h"
#include "host/simulation/report.h"

namespace rangeherd::host {

// One task from its start to its end. These are the calls that any engine makes on a bridge.
class download {
public:
    download(world& its_world, plugin& module, const task_setup& its_setup, dice& luck);
    download(const download&) = delete;
    download& operator=(const download&) = delete;

    // Stores bytes that have arrived on a pipe, and tells the module of them and of any block that proves bad.
    void receive(source& sender, pipe& carrier, range bytes);

    // Between two steps: lets go of pipes that are done with, and ends the task if it is complete.
    void tidy_up();

    // Releases the bridge. There is no other way to tell the module that a task is over.
    void stop();

    // Keeps the peak up to date.
    void count_open_pipes();

    // The module has opened one of the task's pipes.
    void note_open();

    bool is_complete() const { return _task.needed.empty(); }
    const task_setup& setup() const { return _setup; }
    const task& state() const { return _task; }
    const std::vector<std::shared_ptr<connection>>& connections() const { return _connections; }

    // Null unless the task is running.
    IDispatcherBridge* bridge() const { return _bridge.get(); }

    task_report make_report(std::optional<u64> link) const;

private:
    // Bytes that somebody has been waiting for since that moment.
    struct wait {
        range bytes;
        u64 since = 0;
        std::optional<double> seconds;
    };

    void plan_start(plugin& module);
    void while_running(u64 moment, std::function<void()> step);

    void start(plugin& module);
    void describe_torrent();
    void insert_sources(u64 joining_at);
    void offer(const std::vector<source*>& found);
    void on_abandon(source& gone);
    void take_call(source& caller);
    void drop_ended_calls();
    void end_waits();
    void dispatch(range bytes);

    world& _world;
    const task_setup& _setup;
    task& _task;
    std::deque<source> _sources;
    file_store _file;
    std::vector<std::shared_ptr<connection>> _connections;
    com_ptr<IDispatcherBridge> _bridge;

    std::vector<wait> _drags;
    std::vector<wait> _files;
    u64 _stopped_at = never;
    u64 _first_open_at = never;
    u32 _peak_pipes = 0;
};

} // namespace rangeherd::host
