#include "dispatcher/core/utility/data_output_helper.h"

#include "dispatcher/core/base/assert.h"
#include "dispatcher/core/base/log.h"
#include "dispatcher/core/base/values.h"
#include "dispatcher/core/services/setting.h"
#include "platform/system_error.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::data_output_helper;
constexpr string_ref section = "data_output_helper";
constexpr std::string_view create_file_stage = "create file: ";

} // namespace

data_output_helper::data_output_helper(data_output& inner, const std::string& path, u64 file_size, u64 file_offset)
    : _inner(inner), _mirror_path(path + "helper.cmp"), _file_size(file_size), _file_offset(file_offset),
      _flush_size(setting::get_int(section, "flush_size", 2 * MiB)),
      _forbid_product(setting::get_int(section, "forbid_product", 0) != 0) {}

data_output_helper::~data_output_helper() { _file.flush(); }

void data_output_helper::write(const range& where, const char* data, u32 length) {
    if (_file_size == 0) _file_size = _inner.file_size();
    if (!_file.is_open()) open_file();
    if (!_file.has_mapping()) create_mapping();
    mirror(where.pos, data, length);

    if (_forbid_product)
        _inner.on_write_skipped(where);
    else
        _inner.write(where, data, length);
}

bool data_output_helper::is_producing() const { return !_forbid_product && _inner.is_producing(); }

std::string data_output_helper::name() const { return "data_output_helper"; }

// A file of the right size is the mirror of an earlier run, and keeps its bytes.
void data_output_helper::open_file() {
    if (!_file.open_if_sized(_mirror_path, _file_size))
        check_stage(_file.create(_mirror_path), create_file_stage.data());
}

void data_output_helper::create_mapping() {
    if (_file_size == 0) {
        LOG_WARN(log, "no file size");
        return;
    }
    const u64 high = _file_size >> 32;
    SKARNEL_ASSERT(high == 0);
    check_stage(_file.create_mapping(static_cast<u32>(_file_size)), "create map: ");
}

void data_output_helper::mirror(u64 pos, const char* data, u32 length) {
    if (!_file.has_mapping()) {
        LOG_WARN(log, "no file map perhaps because of no file size");
        return;
    }
    if (_file.view().empty()) check_stage(_file.create_view(), "create view: ");
    SKARNEL_ASSERT(_file_offset <= pos);

    // What reaches past the mirror's end is left out.
    const std::span<char> room = _file.view().subspan(static_cast<u32>(std::min(pos - _file_offset, _file_size)));
    std::copy_n(data, std::min<std::size_t>(length, room.size()), room.begin());

    _bytes_since_flush += length;
    if (_bytes_since_flush >= _flush_size) {
        _file.flush();
        _bytes_since_flush = 0;
    }
}

// Only the line of a file that cannot be made carries the address.
void data_output_helper::check_stage(bool succeeded, const char* stage) const {
    if (!succeeded) {
        const u32 error = platform::last_error();
        if (std::string_view(stage) == create_file_stage) {
            LOG_ERROR(log, addressed{this}, stage, _mirror_path, " error code: ", error);
        } else {
            LOG_ERROR(log, stage, _mirror_path, " error code: ", error);
        }
        SKARNEL_ASSERT(false);
    }
    LOG_INFO(log, stage, _mirror_path, " success");
}

} // namespace rangeherd
