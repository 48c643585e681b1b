// Checks of invariants. They stay on in release builds, and nothing in the module catches what they raise.
#pragma once

#include <string_view>

namespace rangeherd {

[[noreturn]] void raise_assert(std::string_view expression, std::string_view detail, const char* file, int line);

// For a mistake of the host that the guide lists: the message says it in the guide's words and names the object.
[[noreturn]] void raise_mistake(std::string_view mistake, std::string_view object, const char* file, int line);

// The allocator's own reporter.
[[noreturn]] void alloc_assert(std::string_view expression, const char* file, int line);

} // namespace rangeherd

// For the module's own structures and for plain mistakes of the caller.
#define SKARNEL_ASSERT(condition)                                                                                      \
    ((condition) ? void() : ::rangeherd::raise_assert(#condition, "skarnel_assert", __FILE__, __LINE__))

// The same, reported in the words by which the structure's users know it rather than as the condition is written.
#define SKARNEL_ASSERT_AS(condition, text)                                                                             \
    ((condition) ? void() : ::rangeherd::raise_assert(text, "skarnel_assert", __FILE__, __LINE__))

// `object` is evaluated only when the mistake is made.
#define MISTAKE_ASSERT(condition, mistake, object)                                                                     \
    ((condition) ? void() : ::rangeherd::raise_mistake(mistake, object, __FILE__, __LINE__))

// For host results that must succeed, and for the registries of resources and pipes.
#define RELEASE_ASSERT(condition)                                                                                      \
    ((condition) ? void() : ::rangeherd::raise_assert(#condition, "release_assert", __FILE__, __LINE__))
