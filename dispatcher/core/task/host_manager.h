#pragma once

#include <rangeherd/types.h>

#include <map>

namespace rangeherd {

// Counts the server pipes of all tasks by host name, so that together they stay within "max_pipe_on_same_host".
class host_manager {
public:
    u32 get_pipe_count_on(const std::string& host) const;

    // How many more pipes the host may get.
    u32 limit_value_for(const std::string& host) const;

    void add_pipe_count_on(const std::string& host);
    void sub_pipe_count_on(const std::string& host);

private:
    std::map<std::string, u32> _pipe_counts; // never 0
};

host_manager& host_manager_instance();
void host_manager_release();

} // namespace rangeherd
