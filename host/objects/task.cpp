#include "host/objects/task.h"

#include "host/objects/engine.h"

#include <algorithm>

namespace rangeherd::host {

task::task(engine& its_engine, u64 size) : owner(its_engine), file_size(size), needed{whole_file()} {}

resource& task::add_resource(i32 kind) { return owner.resources.make(*this, kind, owner.resources.all().size()); }

void task::learn_size(u64 size) {
    file_size = size;
    needed = needed.within(whole_file());
}

void task::spoil(range block) {
    mend(block);
    const auto is_before = [&](const range& other) { return other.pos < block.pos; };
    errors.insert(std::partition_point(errors.begin(), errors.end(), is_before), block);
    needed.add(block);
}

void task::mend(range block) {
    std::erase(errors, block);
    corrections.erase(block.pos);
}

HRESULT task::CanCorrectRange(u64 pos, u64 length, IDataPipe* candidate, u32* out) {
    return deliver(!can_correct || can_correct({pos, length}, pipe::of(candidate)), out);
}

HRESULT task::GetCorrectProcessInfo(range error_range, ICorrectProcessInfoSetter* out) {
    const auto found = corrections.find(error_range.pos);
    if (found == corrections.end()) return S_OK;
    for (const auto& [id, fetched] : found->second) {
        out->SetCorrectProcessInfo(static_cast<u32>(id.size()), id.c_str(), as_array(fetched.ranges()));
    }
    return S_OK;
}

HRESULT task::GetUncompleteRanges(IRangesSetter* out, u64* size) {
    *size = file_size;
    return deliver(needed.ranges(), out);
}

} // namespace rangeherd::host
