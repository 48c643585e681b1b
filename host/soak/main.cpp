// rangeherd-draw SEED FILE: writes the scenario of that seed, and prints the log level at which to run it.
#include "host/soak/draw_scenario.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) try {
    if (argc != 3) throw std::invalid_argument("usage: rangeherd-draw SEED FILE");
    const auto given = rangeherd::host::seed_from_text(argv[1]);
    if (!given) throw std::invalid_argument(std::string("SEED must be ") + rangeherd::host::seed_form);
    const rangeherd::u64 seed = *given;

    // Logging runs code that is otherwise skipped, and takes far longer.
    const bool is_traced = seed % 16 == 0;
    if (!(std::ofstream(argv[2]) << to_json(rangeherd::host::draw_scenario(seed, is_traced)) << std::endl))
        throw std::runtime_error(std::string("cannot write ") + argv[2]);
    std::cout << (is_traced ? "TRACE" : "OFF") << '\n';
    return 0;
} catch (const std::exception& error) {
    std::cerr << "rangeherd-draw: " << error.what() << '\n';
    return 2;
}
