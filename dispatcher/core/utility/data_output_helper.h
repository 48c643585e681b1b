#pragma once

#include "dispatcher/core/utility/data_streams.h"
#include "platform/mapped_file.h"

namespace rangeherd {

// Mirrors every write into the file `path` + "helper.cmp" before passing it on, so that what the inner output
// stored can be compared with what it was given.
class data_output_helper final : public data_output {
public:
    // The mirror holds `file_size` bytes from `file_offset` on. With a size of 0, the inner output is asked for it.
    data_output_helper(data_output& inner, const std::string& path, u64 file_size, u64 file_offset);
    ~data_output_helper() override;

    void write(const range& where, const char* data, u32 length) override;
    bool is_producing() const override;
    std::string name() const override;

private:
    void open_file();
    void create_mapping();
    void mirror(u64 pos, const char* data, u32 length);
    void check_stage(bool succeeded, const char* stage) const;

    data_output& _inner;
    std::string _mirror_path;
    u64 _file_size;
    u64 _file_offset;
    platform::mapped_file _file;
    u64 _bytes_since_flush = 0;
    u32 _flush_size;
    bool _forbid_product;
};

} // namespace rangeherd
