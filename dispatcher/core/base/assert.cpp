/*
 * Builds the message for a failed check and passes it to the platform, which raises it. The
 * functions differ only in wording, and their `[[noreturn]]` promise rests on that platform call
 * never returning.
 */
#include "dispatcher/core/base/assert.h"

#include "dispatcher/core/base/text.h"
#include "platform/exception.h"

namespace rangeherd {

// A failed check reads like "count > 0 not true, detail: release_assert file: a.cpp line: 7".
void raise_assert(std::string_view expression, std::string_view detail, const char* file, int line) {
    const std::string message = concat(expression, " not true, detail: ", detail, " file: ", file, " line: ", line);
    platform::raise_broken_invariant(message.c_str());
}

void raise_mistake(std::string_view mistake, std::string_view object, const char* file, int line) {
    const std::string message = concat(mistake, ": ", object, " (file: ", file, " line: ", line, ")");
    platform::raise_broken_invariant(message.c_str());
}

void alloc_assert(std::string_view expression, const char* file, int line) {
    const std::string message = concat(expression, " not ture, file: ", file, ", line: ", line);
    platform::raise_broken_invariant(message.c_str());
}

} // namespace rangeherd
