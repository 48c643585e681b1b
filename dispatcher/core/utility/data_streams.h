// Where downloaded data comes from and where it goes.
#pragma once

#include <rangeherd/types.h>

namespace rangeherd {

class data_input {
public:
    virtual ~data_input() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    // The number of bytes that were read into `buffer`.
    virtual u32 read(const range& wanted, char* buffer, u32 capacity) = 0;
    virtual void cancel() = 0;
    virtual bool can_read(const range& wanted) const = 0;
    // A hint that these bytes will be read soon.
    virtual void prefetch(const range& /*wanted*/) {}
    virtual bool is_ready() const = 0;
    virtual std::string name() const = 0;
    // 0 while it is not known.
    virtual u64 file_size() const { return 0; }
};

class data_output {
public:
    virtual ~data_output() = default;

    // Bytes that were taken and are not stored yet.
    virtual u32 pending_bytes() const { return 0; }
    virtual void on_file_size(u64 /*size*/) {}
    virtual void on_range_invalid(const range& /*where*/) {}
    virtual void write(const range& where, const char* data, u32 length) = 0;
    // Whether what is written gets stored.
    virtual bool is_producing() const = 0;
    virtual std::string name() const = 0;
    // 0 while it is not known.
    virtual u64 file_size() const { return 0; }
    // These bytes arrived, and were kept from this output.
    virtual void on_write_skipped(const range& /*where*/) {}
};

} // namespace rangeherd
