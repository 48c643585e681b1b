// The operators are called by name, because the compiler may leave out a `new` expression whose block goes unused.
#include "platform/module.h"
#include "platform/ulma/ulma.h"
#include "tests/support/invariants.h"

namespace rangeherd::test {
namespace {

TEST(allocator, takes_its_blocks_from_ulma) {
    void* single = operator new(100);
    void* array = operator new[](200);
    // An allocator may round a block up, so its size is only required to be at least what was
    // asked for.
    EXPECT_GE(ulma_ms(single), 100U);
    EXPECT_GE(ulma_ms(array), 200U);
    operator delete(single);
    operator delete[](array, 200);
}

TEST(allocator, asking_for_no_bytes_is_a_broken_invariant) {
    // The inner call is the one that must break, so the delete around it is not reached.
    EXPECT_BROKEN_INVARIANT(operator delete(operator new(0)), "size > 0 not ture, file: ");
    EXPECT_BROKEN_INVARIANT(operator delete[](operator new[](0)), "size > 0 not ture, file: ");
}

TEST(allocator, deleting_null_ends_the_process) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // log4cplus has started threads
    // Stricter than standard C++, where deleting a null pointer does nothing.
    EXPECT_DEATH(operator delete(nullptr), "p != NULL not ture, file: ");
    EXPECT_DEATH(operator delete[](nullptr), "p != NULL not ture, file: ");
}

// The nothrow and sized forms take the very values that the plain forms above refuse: a size of
// zero gives a real block, which a delete with size 0 takes back.
TEST(allocator, accepts_what_the_standard_library_passes_for_an_empty_buffer) {
    void* single = operator new(0, std::nothrow);
    void* array = operator new[](0, std::nothrow);
    EXPECT_NE(single, nullptr);
    EXPECT_NE(array, nullptr);
    operator delete (single, std::size_t{0});
    operator delete[](array, std::size_t{0});

    // Null is accepted here because the size of 0 comes with it.
    operator delete (nullptr, std::size_t{0});
    operator delete[](nullptr, std::size_t{0});
}

TEST(built_module, asking_it_for_the_size_of_a_block_is_a_broken_invariant) {
    const platform::module_handle module = platform::load_module(RANGEHERD_MODULE_PATH);
    // Stops the test here if loading failed, before the handle is used for the lookup.
    ASSERT_NE(module, nullptr);
    // The export comes without a type, so the cast must repeat the signature of _msize exactly.
    const auto size_of = reinterpret_cast<std::size_t (*)(void*)>(platform::find_export(module, "_msize"));
    ASSERT_NE(size_of, nullptr);
    EXPECT_BROKEN_INVARIANT(size_of(nullptr), "_msize calls must debug not ture, file: ");
    platform::unload_module(module);
}

} // namespace
} // namespace rangeherd::test
