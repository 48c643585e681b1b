// A program of its own, because it counts through the global allocation operators.
#include "dispatcher/core/com/setters.h"
#include "tests/support/plugin_test.h"

#include <cstdlib>

namespace {

std::size_t allocations = 0;
std::size_t live_bytes = 0;
std::size_t peak_bytes = 0;
std::size_t failing_from = ~std::size_t{0}; // the size from which an allocation fails

// Each block carries its size in front, so that the unsized delete can count it off.
constexpr std::size_t header = 16;

} // namespace

// Kept out of line, or the compiler takes the `free` for a mismatch with `new`.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++allocations;
    if (size >= failing_from) throw std::bad_alloc();
    auto* block = static_cast<unsigned char*>(std::malloc(size + header));
    if (block == nullptr) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    live_bytes += size;
    peak_bytes = std::max(peak_bytes, live_bytes);
    return block + header;
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    auto* block = static_cast<unsigned char*>(p) - header;
    live_bytes -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace rangeherd::test {
namespace {

using namespace host::kinds;
using allocation = plugin_test;

constexpr u64 GiB = u64{1024} * MiB;

TEST_F(allocation, receiving_data_in_normal_mode_needs_none) {
    host::pipe& pipe = add_download(100 * MiB).accept(peer);
    const std::size_t before_the_cycle = allocations;
    pipe.ask_for_ranges();
    ASSERT_GT(allocations, before_the_cycle) << "the counter must see the module's allocations";

    const std::size_t before = allocations;
    for (u64 block = 0; block < 100; ++block) {
        engine.advance(15);
        pipe.raise(&IDataPipeEvents::OnRecvData, block * KiB, u64{KiB});
    }
    EXPECT_EQ(allocations, before);
}

// The guide gives 36 bytes a block, 1.1 GiB at the bound; the rest is room for the cycle's other needs.
constexpr std::size_t bytes_per_block = 40;

TEST_F(allocation, the_first_cycle_of_a_peer_task_costs_at_most_its_bytes_per_block) {
    for (const u64 size : {8 * GiB, 64 * GiB}) {
        download& one = add_download(size, BT_TASK);
        host::pipe& pipe = one.accept(bt);
        const std::size_t before = live_bytes;
        peak_bytes = live_bytes;
        pipe.ask_for_ranges();
        ASSERT_FALSE(pipe.assigned.empty());
        EXPECT_LE(peak_bytes - before, size / (128 * KiB) * bytes_per_block) << size;
        downloads.clear();
    }
}

TEST_F(allocation, one_that_fails_answers_e_outofmemory_and_leaves_the_task_as_it_was) {
    download& one = add_download(256 * GiB, BT_TASK); // 2^21 blocks, whose records take 48 MiB
    host::pipe& pipe = one.accept(bt);
    const range whole = one.task.whole_file();
    const std::vector<range> listed(32 * MiB / sizeof(range));
    failing_from = 16 * MiB;
    EXPECT_EQ(one.bridge->DispatchRanges({1, &whole}), E_OUTOFMEMORY);
    pipe.ask_for_ranges();
    engine.advance(4000); // the timers fail alike
    EXPECT_TRUE(pipe.assigned.empty());
    EXPECT_EQ(pipe.changes, 0U);

    range_queue set(range{0, 1});
    EXPECT_EQ(CRangesSetter(&set).SetRanges(count_of(listed), listed.data()), E_OUTOFMEMORY);
    EXPECT_EQ(set.all_range_length(), 1U);

    failing_from = ~std::size_t{0};
    EXPECT_EQ(one.bridge->DispatchRanges({1, &whole}), S_OK);
    EXPECT_FALSE(pipe.assigned.empty());
}

} // namespace
} // namespace rangeherd::test
