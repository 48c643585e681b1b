#pragma once

#include <rangeherd/types.h>

#include <memory>
#include <span>

namespace rangeherd::platform {

// A file that is written through memory, set up in three stages: file, mapping, view.
// A stage that fails answers false, and `last_error` tells why.
class mapped_file {
public:
    mapped_file();
    ~mapped_file();

    // Both leave the file open to other readers and writers.
    bool open_if_sized(const std::string& path, u64 size);
    bool create(const std::string& path);
    bool is_open() const;

    // Grows the file to `size` bytes.
    bool create_mapping(u32 size);
    bool has_mapping() const;

    bool create_view();
    // Empty until there is a view.
    std::span<char> view() const;

    // Starts writing the view to the disk.
    void flush();

private:
    struct native;
    std::unique_ptr<native> _native;
};

} // namespace rangeherd::platform
