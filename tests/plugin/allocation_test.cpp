// A program of its own, because it counts through the global allocation operators.
#include "tests/support/plugin_test.h"

#include <cstdlib>

namespace {
std::size_t allocations = 0;
} // namespace

// Kept out of line, or the compiler takes the `free` for a mismatch with `new`.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++allocations;
    return std::malloc(size);
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace rangeherd::test {
namespace {

using allocation = plugin_test;

TEST_F(allocation, receiving_data_in_normal_mode_needs_none) {
    host::pipe& pipe = add_download(100 * MiB).accept(host::kinds::peer);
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

} // namespace
} // namespace rangeherd::test
