#include "platform/random.h"

#include "platform/clock.h"

#include <random>

namespace rangeherd::platform {
namespace {

// The standard fixes this engine's sequence, but not that of its distributions.
std::minstd_rand generator;

} // namespace

void seed_random_from_time_of_day() { generator.seed(static_cast<u32>(time_of_day())); }

u32 random_below(u32 bound) { return static_cast<u32>(generator()) % bound; }

} // namespace rangeherd::platform
